tm_test(unit_shared_reads SOURCES ${CMAKE_CURRENT_LIST_DIR}/shared_reads_test.cpp LIBS tm_files)
