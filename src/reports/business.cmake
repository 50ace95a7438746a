# The business reports, the stock lists and labels, and the report menus and selection windows
# they share.
add_library(tm_business_reports STATIC
  ${CMAKE_CURRENT_LIST_DIR}/business.cpp
  ${CMAKE_CURRENT_LIST_DIR}/lists.cpp
  ${CMAKE_CURRENT_LIST_DIR}/report_prompts.cpp
)
target_link_libraries(tm_business_reports PUBLIC tm_reports tm_masters tm_sales)
