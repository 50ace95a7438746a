tm_test(stations_numbers SOURCES ${CMAKE_CURRENT_LIST_DIR}/doc_numbers_test.cpp LIBS tm_masters)
