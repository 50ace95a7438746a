// The stop message: the answer to any failure a procedure does not handle itself, and to
// Ctrl-Break. Esc ends the program (ProgramExit), Enter carries on.
#include "files/text.h"
#include "screen/internal.h"

namespace tillmora {

void STOP(std::string_view message) {
  using namespace screen;
  Layer& L = layer();
  if (L.in_stop) return;  // a break while the stop message is up is the same stop
  const CursorState cursor = L.shown_cursor;
  constexpr int w = 60;
  Screen s{.row = 9, .col = (COLS - w) / 2 + 1, .height = 7, .width = w, .colour = 0x4F,
           .items = {box(1, 1, 7, w, DOUBLE), text(2, (w - 12) / 2 + 1, "Program Stop"),
                     text(6, (w - 44) / 2 + 1, "Press Esc to quit program, Enter to continue")}};
  Item msg = text(4, 3, "");
  msg.text = centre(message, static_cast<std::size_t>(w - 4));
  s.items.push_back(std::move(msg));
  L.in_stop = true;
  struct Restore {
    Layer& L;
    Screen& s;
    CursorState cursor;
    ~Restore() {
      close_overlay(s);
      L.in_stop = false;
      show_cursor(cursor);
    }
  } restore{L, s, cursor};
  open_overlay(s);
  show_cursor(CursorState{});
  for (;;) {
    const int k = next_key();
    if (k == ESC) throw ProgramExit{1};
    if (k == ENTER) return;
  }
}

}  // namespace tillmora
