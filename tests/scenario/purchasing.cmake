# Purchase orders, purchases with their lines and stock, vendor payments, on the memory screen.
tm_test(scenario_purchasing SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/purchasing_orders_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/purchasing_purchases_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/purchasing_lines_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/purchasing_payments_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/purchasing_help_test.cpp
  LIBS tm_purchasing)
add_dependencies(scenario_purchasing help_file)
