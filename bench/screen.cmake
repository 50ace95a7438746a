tm_bench(bench-screen SOURCES ${CMAKE_CURRENT_LIST_DIR}/screen_bench.cpp LIBS tm_screen)
