# The terminal itself with the real program in tmux: unusable terminal types, a window too small,
# the bytes of one key arriving apart.
tm_test(terminal_screen SOURCES ${CMAKE_CURRENT_LIST_DIR}/screen_terminal_test.cpp LIBS tm_files)
add_dependencies(terminal_screen tillmora tillmora-setup)
