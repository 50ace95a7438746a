tm_test(terminal_backup SOURCES ${CMAKE_CURRENT_LIST_DIR}/backup_terminal_test.cpp LIBS tm_files)
# The real programs from build/bin: the menu hands over to the backup program beside tillmora.
add_dependencies(terminal_backup tillmora tillmora-setup ZEZUZUZI)
