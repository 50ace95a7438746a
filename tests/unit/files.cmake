tm_test(unit_files SOURCES ${CMAKE_CURRENT_LIST_DIR}/files_test.cpp LIBS tm_files POSTGRES)
tm_test(unit_units SOURCES ${CMAKE_CURRENT_LIST_DIR}/units_test.cpp LIBS tm_files POSTGRES)
tm_test(unit_files_faults SOURCES ${CMAKE_CURRENT_LIST_DIR}/files_faults_test.cpp LIBS tm_files POSTGRES)
tm_test(unit_soundness SOURCES ${CMAKE_CURRENT_LIST_DIR}/soundness_test.cpp LIBS tm_files)
