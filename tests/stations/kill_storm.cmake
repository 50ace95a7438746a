# Four stations selling, taking receipts, returning, buying and paying while one of them is
# killed again and again; the books check is the oracle.
tm_test(stations_kill_storm SOURCES ${CMAKE_CURRENT_LIST_DIR}/kill_storm_test.cpp
  LIBS tm_purchasing tm_sales tm_maintenance)
