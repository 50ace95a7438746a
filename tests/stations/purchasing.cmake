tm_test(stations_purchasing SOURCES ${CMAKE_CURRENT_LIST_DIR}/purchasing_stations_test.cpp LIBS tm_purchasing)
