// The main menu: 32 functions in five groups, each run in the frame screen and followed by the
// menu again; the exit confirmation; the clock in the menu's top line.
#pragma once

namespace tillmora {

// Returns only when the operator confirms the exit.
void MAIN();

// The idle procedure of the menu: today's date at row 2, column 6 and the time of day at row 2,
// column 69.
void TIMEDATE();

}  // namespace tillmora
