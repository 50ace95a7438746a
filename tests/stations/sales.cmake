tm_test(stations_sales SOURCES ${CMAKE_CURRENT_LIST_DIR}/sales_stations_test.cpp LIBS tm_sales)
