# An installed copy and a build directory outside the source tree find every shipped file: the
# installed setup makes a whole shop, and the program finds its help file there.
add_test(NAME installedCopy.SetupFindsEveryShippedFile
  COMMAND ${CMAKE_COMMAND} -DBUILD=${CMAKE_BINARY_DIR} -DWORK=${CMAKE_BINARY_DIR}/installed-copy-test
          -P ${CMAKE_SOURCE_DIR}/tests/support/installed_copy_check.cmake)
