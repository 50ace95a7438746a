// The routing of a finished report: the Screen / Printer / Disk menu (ROUTE_FILE), the number of
// copies, the printer readiness check, the destination file name, the screen viewer window, the
// current printer's control strings and the print jobs kept in the spool folder. Reads CURPRINTER, CURPORT and REPORTDEVICE and the
// printer definitions (RP3PNTR.DAT) and port list (RP3PORT.DAT); writes no data file.
#pragma once
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "reports/destinations.h"
#include "screen/screen.h"

namespace tillmora {

// Lets the operator view the report file `name` (the reports pass REPORTDEVICE, 'DEVICE.PRN',
// which is this station's report file), print it in 1 to 9 copies on the current printer, or
// copy it to a disk file, as often as wanted. Esc on the menu deletes the file and returns.
// Esc while a copy is being sent cancels it and returns at once, keeping the file.
void ROUTE_FILE(std::string_view name);

// The number of copies, 1 to 9; 0 when the operator quits.
int GET_CPY();
// 1 when the current port can take output now; otherwise the Retry / Cancel window: 0 when the
// operator cancels.
int PRINTR_READY();
// The destination file name for a disk copy, as FILEVALID normalised it (relative to the data
// directory when inside it); blank when the operator quits. The entry keeps the last name
// accepted until the program ends.
std::string GET_FILENAME();
// The report file in the viewer: mode 1 the whole screen, mode 2 a framed window.
void SHOW_FILE(int mode, std::string_view name);
// Control string `code` (1 to 35) of the current printer, trailing blanks removed; empty for any
// other code. A current printer missing from RP3PNTR.DAT clears PRN and shows the stop message
// with the file error; continuing gives empty strings.
std::string GETCTLSTR(int code);

// The print jobs kept in the spool folder (F6 in the routing menu): Enter sends the highlighted
// one to the current printer once it is ready (the file goes when the printer has it), Del twice
// deletes it, Esc leaves.
void SHOW_KEPT_JOBS();

// F4 in the destination file name window calls this (the printer and port setup); nothing
// happens while none is set. REQUEST is 2 during the call and restored afterwards.
void set_printer_setup(std::function<void()> setup);

// ---- the installation's print destinations ----

// Where this program's printer output goes: the data directory (the current directory), the
// port names of RP3PORT.DAT besides LPT1 to LPT4, and the spooler's programs.
PrintEnvironment print_environment();
// The station whose directory holds the report file (this_station() unless a test set another).
StationDirectory& report_station();
// The file a report device name stands for: 'DEVICE.PRN' (any case, a leading '+' ignored) is
// the station's report file, any other name a file relative to the data directory.
std::filesystem::path report_file_path(std::string_view device);
// The port of the current printer: CURPORT, or LPT1 while it is blank.
std::string current_port();

// Forgets what routing remembers until the program ends (the last destination file name), for
// tests that run several programs' worth of procedures in one process.
void reset_routing_state();

// Tests point the routing at their own station directory and spooler programs.
struct PrintSetup {
  StationDirectory* station = nullptr;  // nullptr: this_station()
  std::string lp, lpstat;               // "" : found on the PATH (PrintEnvironment)
};
void set_print_setup(PrintSetup setup);

}  // namespace tillmora
