# Reports of two stations on one data directory.
tm_test(stations_reports SOURCES ${CMAKE_CURRENT_LIST_DIR}/reports_stations_test.cpp LIBS tm_reports)
