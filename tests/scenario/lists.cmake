# The master lists in and out of CSV files, with the real import and export programs.
tm_test(scenario_lists SOURCES ${CMAKE_CURRENT_LIST_DIR}/lists_import_test.cpp LIBS tm_files)
add_dependencies(scenario_lists tillmora-import tillmora-export tillmora-check)
