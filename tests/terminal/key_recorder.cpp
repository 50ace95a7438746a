// For the tests in a real xterm: takes keys through the program's own terminal layer, as the
// procedures get them, and writes each key code on a line of the file named by its argument.
// F8 ends it. (The screen shows the last key too, for a person watching.)
#include <cstdio>
#include <string>

#include "screen/backend.h"
#include "screen/screen.h"

using namespace tillmora;

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: tm-key-recorder FILE\n");
    return 2;
  }
  std::FILE* out = std::fopen(argv[1], "w");
  if (!out) return 1;
  screen::use_terminal_backend();
  Screen s{.row = 1, .col = 1, .height = 25, .width = 80, .colour = 0x1B,
           .items = {box(1, 1, 25, 80), text(2, 3, "Recording keys; F8 ends.")}};
  int code = 0;
  try {
    OPEN_SCREEN(s);
    std::fputs("ready\n", out);
    std::fflush(out);
    for (;;) {
      const int k = ASK();
      if (k == F8) break;
      std::fprintf(out, "%d\n", k);
      std::fflush(out);
      SHOW(4, 3, std::to_string(k) + " " + key_name(k) + "          ");
    }
    CLOSE_SCREEN(s);
  } catch (const ProgramExit& e) {
    code = e.code;
  }
  screen::shutdown_backend();
  std::fclose(out);
  return code;
}
