tm_test(unit_help SOURCES ${CMAKE_CURRENT_LIST_DIR}/help_topics_test.cpp LIBS tm_screen)
add_dependencies(unit_help help_file)
