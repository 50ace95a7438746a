# A backup of a million-line shop against cp of its data files: bench-backup [--quick].
tm_bench(bench-backup SOURCES ${CMAKE_CURRENT_LIST_DIR}/backup_bench.cpp LIBS tm_backup)
