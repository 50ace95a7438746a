tm_bench(bench-files SOURCES ${CMAKE_CURRENT_LIST_DIR}/files_bench.cpp LIBS tm_files)
tm_bench(bench-units SOURCES ${CMAKE_CURRENT_LIST_DIR}/units_bench.cpp LIBS tm_files)
