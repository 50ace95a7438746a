// Start-up: the welcome screen, the check that opens the 30 data files (creating missing ones
// and rebuilding damaged key indexes on the way), the current printer, then the main menu.
#pragma once
#include <stdexcept>

namespace tillmora {

// The current directory is not a shop's data directory (it has no company file): nothing may be
// created in it. what() says so and how to make one.
struct NotADataDirectory : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Throws NotADataDirectory unless the current directory holds the company file PRMMST.DAT, which
// only the setup program makes (for a shop on a PostgreSQL server, unless the shop there has it;
// a server out of reach is told); then registers this process as a station of the directory
// (files/stations.h), and throws NotADataDirectory too while a restore of its books runs.
void require_data_directory();

// Returns when the main menu returns (the program ends then). Refuses a directory that is not a
// data directory (require_data_directory) before it creates anything.
void ZEB();

// The current printer and port from the configuration record in CFG: the slot that
// CFG.LASTPNTR names ("A", "B", "C", anything else D); when that slot names no printer, the
// first slot that names one; when none does, 'PLAIN TEXT' (no control strings) on 'LPT1'.
void take_current_printer();

}  // namespace tillmora
