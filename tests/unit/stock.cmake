tm_test(unit_stock SOURCES ${CMAKE_CURRENT_LIST_DIR}/stock_test.cpp LIBS tm_masters)
