tm_test(scenario_screen
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/screen_fields_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/screen_windows_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/screen_help_stop_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/screen_untypable_test.cpp
  LIBS tm_screen)
