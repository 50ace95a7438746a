tm_test(unit_salvage SOURCES ${CMAKE_CURRENT_LIST_DIR}/salvage_test.cpp LIBS tm_files POSTGRES)
add_dependencies(unit_salvage CFIL)
