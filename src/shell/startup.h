// Start-up: the welcome screen, the check that opens the 30 data files (creating missing ones
// and rebuilding damaged key indexes on the way), the current printer, then the main menu.
#pragma once

namespace tillmora {

// Returns when the main menu returns (the program ends then).
void ZEB();

// The current printer and port from the configuration record in CFG: the slot that
// CFG.LASTPNTR names ("A", "B", "C", anything else D); when that slot names no printer, the
// first slot that names one; when none does, 'EPSON FX SERIES' on 'LPT1'.
void take_current_printer();

}  // namespace tillmora
