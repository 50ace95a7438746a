tm_bench(bench-items SOURCES ${CMAKE_CURRENT_LIST_DIR}/items_bench.cpp LIBS tm_masters)
