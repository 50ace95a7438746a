# Invoice, sales order and quotation operations killed at every commit point: whole or not at
# all, the books in order.
tm_test(scenario_units_invoices SOURCES ${CMAKE_CURRENT_LIST_DIR}/units_invoices_test.cpp
  LIBS tm_sales tm_maintenance)
