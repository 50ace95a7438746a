# The receivables and payables agings, the customer statements and the open invoices and unpaid
# purchases by number or code: reports on the report contract, with their selection windows.
add_library(tm_aging STATIC ${CMAKE_CURRENT_LIST_DIR}/aging.cpp)
target_link_libraries(tm_aging PUBLIC tm_reports tm_masters tm_sales)
