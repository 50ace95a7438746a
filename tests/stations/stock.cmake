tm_test(stations_stock SOURCES ${CMAKE_CURRENT_LIST_DIR}/stock_stations_test.cpp LIBS tm_masters)
