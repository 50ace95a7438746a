# The report core: formats, sections and paging, copying with control strings, print
# destinations and the file-name check.
tm_test(unit_reports
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/reports_format_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/reports_layer_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/reports_copy_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/reports_filevalid_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/reports_destinations_test.cpp
  LIBS tm_reports_core)

# Printing through a private CUPS scheduler with a cups-pdf queue, through the routing menu.
tm_test(unit_reports_cups
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/reports_cups_test.cpp
  LIBS tm_reports)
