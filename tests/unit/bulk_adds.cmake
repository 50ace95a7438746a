tm_test(unit_bulk_adds SOURCES ${CMAKE_CURRENT_LIST_DIR}/bulk_adds_test.cpp LIBS tm_files POSTGRES)
