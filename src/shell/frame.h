// The frame screen that stands behind every procedure the main menu runs, with the print-to-screen
// state on its bottom band, and the Alt+P toggle of that state that the document tables, report
// menus and selection windows share. Touches PRINTTOSCREEN and REPORTDEVICE only.
#pragma once
#include "screen/screen.h"

namespace tillmora {

// A fresh copy of the frame screen's declaration (25 x 80, help topic "MAINMENU").
Screen frame_screen();

// Shows the state of PRINTTOSCREEN at row 24, column 52: "ON " for "Y", "OFF" otherwise.
void show_print_state();

// Alt+P: "Y" becomes "N" (REPORTDEVICE "LPT1", a beep, "OFF" shown); anything else becomes "Y"
// (REPORTDEVICE "DEVICE.PRN", "ON " shown).
void toggle_print_to_screen();

}  // namespace tillmora
