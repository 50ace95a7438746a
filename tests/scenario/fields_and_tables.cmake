# Number fields, negative values, required payment fields, the company header window's status,
# line tables keeping a changed line's place, the payment table after a spread check, the help
# window's frame.
tm_test(scenario_fields_and_tables SOURCES ${CMAKE_CURRENT_LIST_DIR}/fields_and_tables_test.cpp
  LIBS tm_purchasing tm_masters tm_screen)
