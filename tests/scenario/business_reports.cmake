# The business reports, the stock lists and labels, with their menus and selection windows.
tm_test(scenario_business_reports
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/reports_business_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/reports_lists_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/reports_read_fault_test.cpp
  LIBS tm_business_reports)
