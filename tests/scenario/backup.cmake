# The backup program's operations: backups while a station writes, verify, restore and the
# station registry; the books of a moment and the journal archived; its screens on the memory
# backend.
tm_test(scenario_backup SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/backup_stations_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/backup_verify_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/backup_screens_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/backup_point_in_time_test.cpp
  LIBS tm_backup tm_shell)
# The command lines and the restore's refusals are tried on the real programs.
add_dependencies(scenario_backup ZEZUZUZI tillmora tillmora-check help_file)
