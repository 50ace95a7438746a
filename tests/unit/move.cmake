tm_test(unit_move SOURCES ${CMAKE_CURRENT_LIST_DIR}/move_test.cpp
        LIBS tm_maintenance tm_masters PkgConfig::LIBPQ POSTGRES)
add_dependencies(unit_move tillmora-move)
