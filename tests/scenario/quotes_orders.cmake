tm_test(scenario_quotes_orders SOURCES ${CMAKE_CURRENT_LIST_DIR}/sales_quotes_orders_test.cpp LIBS tm_sales)
