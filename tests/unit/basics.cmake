tm_test(unit_basics SOURCES ${CMAKE_CURRENT_LIST_DIR}/basics_test.cpp LIBS tm_files)
