tm_test(stations_files SOURCES ${CMAKE_CURRENT_LIST_DIR}/files_stations_test.cpp LIBS tm_files POSTGRES)
