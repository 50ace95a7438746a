# Receipts, sales returns, RMAs and work orders killed at every commit point; the books check is
# the oracle.
tm_test(scenario_units_receipts_returns SOURCES ${CMAKE_CURRENT_LIST_DIR}/units_receipts_returns_test.cpp
  LIBS tm_sales tm_maintenance)
