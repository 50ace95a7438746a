# Documents printed again as they were issued, through the print keys as the program plugs them in.
tm_test(scenario_reprint SOURCES ${CMAKE_CURRENT_LIST_DIR}/reprint_as_issued_test.cpp LIBS tm_shell POSTGRES)
add_dependencies(scenario_reprint help_file)
tm_test(scenario_reprint_server SOURCES ${CMAKE_CURRENT_LIST_DIR}/reprint_server_test.cpp LIBS tm_shell POSTGRES)
