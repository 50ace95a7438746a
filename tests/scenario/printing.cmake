# Printing to the queues a shop's machine has: a queue with a driver (cups-pdf), a raw queue, a
# spooler that does not answer, and the jobs kept meanwhile, through a private CUPS scheduler.
tm_test(scenario_printing SOURCES ${CMAKE_CURRENT_LIST_DIR}/printing_queues_test.cpp LIBS tm_reports)
add_dependencies(scenario_printing help_file)
