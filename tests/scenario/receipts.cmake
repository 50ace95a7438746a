tm_test(scenario_receipts SOURCES ${CMAKE_CURRENT_LIST_DIR}/sales_receipts_test.cpp LIBS tm_sales)
add_dependencies(scenario_receipts help_file)
# Receipts recorded by several stations at once (its source lives with the other station tests).
tm_test(stations_receipts SOURCES ${CMAKE_CURRENT_LIST_DIR}/../stations/receipts_stations_test.cpp LIBS tm_sales)
