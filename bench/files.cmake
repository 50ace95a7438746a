# bench-files [--backend sqlite|postgresql]: the layer against plain SQLite or plain libpq.
tm_bench(bench-files SOURCES ${CMAKE_CURRENT_LIST_DIR}/files_bench.cpp ${CMAKE_CURRENT_LIST_DIR}/files_bench_pg.cpp
  LIBS tm_files PkgConfig::LIBPQ)
# Where scripts/test-postgres is, for a server of the benchmark's own.
target_compile_definitions(bench-files PRIVATE TILLMORA_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
tm_bench(bench-units SOURCES ${CMAKE_CURRENT_LIST_DIR}/units_bench.cpp LIBS tm_files)
