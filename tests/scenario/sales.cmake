tm_test(scenario_sales SOURCES ${CMAKE_CURRENT_LIST_DIR}/sales_invoices_test.cpp
                               ${CMAKE_CURRENT_LIST_DIR}/sales_number_edges_test.cpp LIBS tm_sales)
