// Shows the key code each key decodes to, as the procedures would see it in KEYCODE().
// Esc twice in a row ends it.
#include <cstdio>

#include "screen/backend.h"
#include "screen/screen.h"

using namespace tillmora;

int main() {
  screen::use_terminal_backend();
  Screen s{.row = 1, .col = 1, .height = 25, .width = 80, .colour = 0x1B,
           .items = {box(1, 1, 25, 80, DOUBLE), text(2, 30, "K E Y   T E S T"),
                     text(24, 3, "Press keys to see their codes; Esc twice ends.")}};
  int exit_code = 0;
  try {
    OPEN_SCREEN(s);
    int row = 4, last = 0;
    for (;;) {
      int k = ASK();
      char line[80];
      std::snprintf(line, sizeof line, "%-6d %-40s", k, key_name(k).c_str());
      SHOW(row, 4, line);
      row = row >= 22 ? 4 : row + 1;
      BLANK(row, 4, 1, 50);
      if (k == ESC && last == ESC) break;
      last = k;
    }
    CLOSE_SCREEN(s);
  } catch (const ProgramExit& e) {
    exit_code = e.code;
  }
  screen::shutdown_backend();
  return exit_code;
}
