# Orders taken over by invoices and purchases: numbers a completed order has, stock, deposits and
# overpaid invoices, with the books agreeing after each.
tm_test(scenario_orders_taken_over SOURCES ${CMAKE_CURRENT_LIST_DIR}/orders_taken_over_test.cpp
  LIBS tm_purchasing tm_sales tm_maintenance)
