# A new shop's first day on real terminals: boxes and the highlight where there is no UTF-8 or no
# colour (captured from a pseudo-terminal and from tmux), and the meta and keypad keys of a real
# xterm under Xvfb, recorded by a small program on the terminal layer.
add_executable(tm-key-recorder ${CMAKE_CURRENT_LIST_DIR}/key_recorder.cpp)
target_link_libraries(tm-key-recorder PRIVATE tm_screen)
set_target_properties(tm-key-recorder PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
tm_test(terminal_firstuse SOURCES ${CMAKE_CURRENT_LIST_DIR}/firstuse_terminal_test.cpp LIBS tm_files)
add_dependencies(terminal_firstuse tillmora tillmora-setup tm-key-recorder)
