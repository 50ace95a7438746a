tm_test(unit_shell SOURCES ${CMAKE_CURRENT_LIST_DIR}/shell_help_test.cpp LIBS tm_screen)
# The shell's part of the help file, in the source tree.
target_compile_definitions(unit_shell PRIVATE SHELL_HELP_FILE="${CMAKE_SOURCE_DIR}/share/help/10-shell.hlp")
