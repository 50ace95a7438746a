# bench-files [--backend sqlite|postgresql]: the layer against plain SQLite or plain libpq.
tm_bench(bench-files SOURCES ${CMAKE_CURRENT_LIST_DIR}/files_bench.cpp ${CMAKE_CURRENT_LIST_DIR}/files_bench_pg.cpp
  LIBS tm_files tm_bench_pg_server PkgConfig::LIBPQ)
tm_bench(bench-units SOURCES ${CMAKE_CURRENT_LIST_DIR}/units_bench.cpp LIBS tm_files)
