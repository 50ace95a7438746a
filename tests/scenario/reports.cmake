# The routing of finished reports, the text viewer and the report contract, on the memory screen.
tm_test(scenario_reports_routing
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/reports_routing_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/reports_routing_contract_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/reports_routing_viewer_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/reports_own_files_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/reports_disk_name_test.cpp
  LIBS tm_reports)
add_dependencies(scenario_reports_routing help_file)
tm_test(scenario_documents SOURCES ${CMAKE_CURRENT_LIST_DIR}/reports_documents_test.cpp LIBS tm_documents tm_masters)
# Golden disk copies of documents and reports whose figures must add up and fit their columns.
tm_test(scenario_report_figures SOURCES ${CMAKE_CURRENT_LIST_DIR}/reports_figures_test.cpp
        LIBS tm_documents tm_aging tm_business_reports tm_masters)
