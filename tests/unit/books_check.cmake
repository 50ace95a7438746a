tm_test(unit_books_check SOURCES ${CMAKE_CURRENT_LIST_DIR}/books_check_test.cpp
        LIBS tm_maintenance tm_masters PkgConfig::LIBPQ POSTGRES)
