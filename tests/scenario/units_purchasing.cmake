# Purchasing operations killed at every commit point: whole or not at all, the books in order.
tm_test(scenario_units_purchasing SOURCES ${CMAKE_CURRENT_LIST_DIR}/units_purchasing_test.cpp
  LIBS tm_purchasing tm_maintenance)
