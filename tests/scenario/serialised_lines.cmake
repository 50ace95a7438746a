# Serialised lines whose item is changed, RMA items not received back, the purchase line's
# required quantity; the books check closes every test.
tm_test(scenario_serialised_lines SOURCES ${CMAKE_CURRENT_LIST_DIR}/serialised_lines_test.cpp
  LIBS tm_sales tm_purchasing tm_maintenance)
add_dependencies(scenario_serialised_lines help_file)
