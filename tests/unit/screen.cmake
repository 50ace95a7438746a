tm_test(unit_screen
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/screen_keys_test.cpp ${CMAKE_CURRENT_LIST_DIR}/screen_picture_test.cpp
  LIBS tm_screen)
