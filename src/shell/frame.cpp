/*
 * Builds the frame screen and keeps PRINTTOSCREEN, REPORTDEVICE and the ON/OFF mark in step. The
 * mark is not among the screen's items, so callers write it with show_print_state after opening
 * the frame.
 */
#include "shell/frame.h"

#include "shell/globals.h"

namespace tillmora {
namespace {

// Columns 52 to 54 lie free between the label, ending at 50, and the shade from 57.
constexpr int kStateRow = 24, kStateCol = 52;

// Appends strings because the character takes several bytes in UTF-8.
std::string shade(int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += "░";
  return s;
}

// The state is written in the frame's own colours, whichever window is current when it changes.
void show_state(const char* state) {
  SET_COLOURS(0x0F, 0x01);
  SHOW(kStateRow, kStateCol, state);
  SET_COLOURS();
}

}  // namespace

Screen frame_screen() {
  return Screen{.row = 1, .col = 1, .height = 25, .width = 80, .colour = 0x1F, .help = "MAINMENU",
                .items = {
                    text(2, 18, "T H E   T I L L M O R A"),
                    text(3, 1, shade(80)),
                    text(24, 1, shade(25)),
                    text(24, 27, "Print to Screen(Alt_P) :"),
                    text(24, 57, shade(24)),
                }};
}

void show_print_state() { show_state(PRINTTOSCREEN == "Y" ? "ON " : "OFF"); }

void toggle_print_to_screen() {
  if (PRINTTOSCREEN == "Y") {
    PRINTTOSCREEN = "N";
    REPORTDEVICE = "LPT1";
    BEEP();
    show_state("OFF");
  } else {
    PRINTTOSCREEN = "Y";
    REPORTDEVICE = "DEVICE.PRN";
    // The trailing blank wipes the last F of "OFF".
    show_state("ON ");
  }
}

}  // namespace tillmora
