tm_test(terminal_shell SOURCES ${CMAKE_CURRENT_LIST_DIR}/shell_terminal_test.cpp LIBS tm_files)
# The real programs from build/bin.
add_dependencies(terminal_shell tillmora tillmora-setup)
