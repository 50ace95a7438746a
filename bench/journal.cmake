# bench-journal [--quick] [--backend sqlite|postgresql]: a unit of work and a single PUT with their
# journal entries against the same without.
tm_bench(bench-journal SOURCES ${CMAKE_CURRENT_LIST_DIR}/journal_bench.cpp
  LIBS tm_shop_generator tm_bench_pg_server PkgConfig::LIBPQ)
# bench-journal-years [--quick] [--units N] [--keep DIR]: five years of a busy shop's journal,
# written in bulk, and the times of reading it, its chains and one record's history.
tm_bench(bench-journal-years SOURCES ${CMAKE_CURRENT_LIST_DIR}/journal_years.cpp LIBS tm_shop_generator)
