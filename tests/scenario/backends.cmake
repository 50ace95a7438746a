# One whole day of a shop on each backend: the data files and a PostgreSQL schema.
tm_test(scenario_backends SOURCES ${CMAKE_CURRENT_LIST_DIR}/backends_scenario_test.cpp
        LIBS tm_shell PkgConfig::LIBPQ POSTGRES)
