# The agings, statements and open-item reports, run to a port pointed at a file or routed to disk.
tm_test(scenario_aging SOURCES ${CMAKE_CURRENT_LIST_DIR}/reports_aging_test.cpp LIBS tm_aging)
