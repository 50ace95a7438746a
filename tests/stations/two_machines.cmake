# Two stations with data directories of their own on one PostgreSQL shop.
tm_test(stations_two_machines SOURCES ${CMAKE_CURRENT_LIST_DIR}/sales_two_machines_test.cpp
        LIBS tm_sales tm_maintenance PkgConfig::LIBPQ POSTGRES)
