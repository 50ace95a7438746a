tm_test(scenario_shell SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/shell_startup_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/shell_menu_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/shell_rebuild_keys_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/shell_backup_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/shell_tools_test.cpp
  LIBS tm_shell)
# Rebuild Keys runs the real file utility from build/bin; the tools' command lines are tried on
# the real programs.
add_dependencies(scenario_shell CFIL tillmora-setup tillmora-check help_file)

tm_test(scenario_every_item SOURCES ${CMAKE_CURRENT_LIST_DIR}/shell_every_item_test.cpp LIBS tm_shell)
add_dependencies(scenario_every_item help_file)
