# The procedures from the main menu of the real program in tmux, their data read back with sqlite3.
foreach(area masters sales reports)
  tm_test(terminal_${area} SOURCES ${CMAKE_CURRENT_LIST_DIR}/${area}_terminal_test.cpp LIBS tm_files)
  add_dependencies(terminal_${area} tillmora tillmora-setup)
endforeach()
