# The settings files' one reader, and the running of child programs.
tm_test(unit_settings_programs
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/settings_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/child_programs_test.cpp
  LIBS tm_reports_core tm_child_programs)
