tm_test(stations_masters SOURCES ${CMAKE_CURRENT_LIST_DIR}/masters_stations_test.cpp LIBS tm_masters)
