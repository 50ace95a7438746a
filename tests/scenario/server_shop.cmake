tm_test(scenario_server_shop SOURCES ${CMAKE_CURRENT_LIST_DIR}/shell_server_shop_test.cpp
  LIBS tm_shell PkgConfig::LIBPQ POSTGRES)
add_dependencies(scenario_server_shop tillmora-setup ZEZUZUZI help_file)
