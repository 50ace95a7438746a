# The generated busy shop: bench-make-shop DIR [--quick | --scale F] writes one, bench-shop
# measures the reports, the key rebuild, the line table and the file repair on one.
add_library(tm_shop_generator STATIC ${CMAKE_CURRENT_LIST_DIR}/shop_generator.cpp)
target_link_libraries(tm_shop_generator PUBLIC tm_files tm_maintenance benchmark::benchmark)
add_executable(bench-make-shop ${CMAKE_CURRENT_LIST_DIR}/make_shop.cpp)
target_link_libraries(bench-make-shop PRIVATE tm_shop_generator)
tm_bench(bench-shop SOURCES ${CMAKE_CURRENT_LIST_DIR}/shop_bench.cpp
         LIBS tm_shop_generator tm_aging tm_business_reports tm_sales tm_shell)
add_dependencies(bench-shop CFIL)
target_compile_definitions(bench-shop PRIVATE TILLMORA_CFIL="$<TARGET_FILE:CFIL>")
