// The store program: started in the data directory, it reads no arguments and no environment
// settings of its own. The terminal is put back however the program ends; started outside a data
// directory it says so on standard error before it touches the terminal.
#include <cstdio>
#include <exception>

#include "screen/backend.h"
#include "screen/screen.h"
#include "shell/startup.h"

int main() {
  using namespace tillmora;
  int code = 0;
  try {
    require_data_directory();
  } catch (const NotADataDirectory& e) {
    std::fprintf(stderr, "tillmora: %s\n", e.what());
    return 2;
  }
  try {
    screen::use_terminal_backend();
    ZEB();
  } catch (const ProgramExit& e) {
    code = e.code;
  } catch (const std::exception& e) {
    screen::shutdown_backend();
    std::fprintf(stderr, "tillmora: %s\n", e.what());
    return 1;
  }
  screen::shutdown_backend();
  return code;
}
