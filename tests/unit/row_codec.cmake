# Rows that other programs wrote, read, keyed and repaired by one rule; the layer's locks (hold
# faults, the lock order of nested units of work).
tm_test(unit_row_codec SOURCES ${CMAKE_CURRENT_LIST_DIR}/row_codec_test.cpp LIBS tm_files)
tm_test(unit_layer_locks SOURCES ${CMAKE_CURRENT_LIST_DIR}/layer_locks_test.cpp LIBS tm_files)
