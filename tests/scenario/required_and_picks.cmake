# The unit pick list of the lines that take a unit out of stock, required fields and Y/N answers,
# and an invoice overpaid by a line; the books check closes every test.
tm_test(scenario_required_and_picks SOURCES ${CMAKE_CURRENT_LIST_DIR}/required_and_picks_test.cpp
  LIBS tm_sales tm_purchasing tm_maintenance)
add_dependencies(scenario_required_and_picks help_file)
