tm_test(scenario_masters SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/masters_customers_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/masters_company_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/masters_others_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/masters_items_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/masters_form_fields_test.cpp
  LIBS tm_masters)
