#include "shell/startup.h"

#include <filesystem>
#include <string>
#include <vector>

#include "files/records.h"
#include "files/stations.h"
#include "maintenance/file_check.h"
#include "screen/screen.h"
#include "shell/globals.h"
#include "shell/main_menu.h"

namespace tillmora {
namespace {

// In this order.
const CheckedFile kFiles[] = {
    {files::PRMMST, "REBUILDING KEY FILES FOR PRMMST"},
    {files::TAXMST, "REBUILDING KEY FILES FOR TAX MASTER"},
    {files::CSTTYP, "REBUILDING KEY FILES FOR CST TYPES "},
    {files::SLSMST, "REBUILDING KEY FILES FOR SALESMEN MASTER"},
    {files::CSTMST, "REBUILDING KEY FILES FOR CUSTOMER MASTER"},
    {files::VNDMST, "REBUILDING KEY FILES FOR VENDOR MASTER"},
    {files::ITMMST, "REBUILDING KEY FILES FOR ITEM MASTER"},
    {files::VNDITM, "REBUILDING KEY FILES FOR VENDOR ITEM FILE"},
    {files::SRLMST, "REBUILDING KEY FILES FOR SERIAL MASTER"},
    {files::SLSORD, "REBUILDING KEY FILES FOR SALESORDER FILE"},
    {files::SLOITM, "REBUILDING KEY FILES FOR SALESORDER ITEM FILE"},
    {files::INVOICE, "REBUILDING KEY FILES FOR INVOICE FILE"},
    {files::INVITM, "REBUILDING KEY FILES FOR INVOICE ITEM FILE"},
    {files::QUOTOUT, "REBUILDING KEY FILES FOR QUOTATIONS FILE"},
    {files::QOITM, "REBUILDING KEY FILES FOR QUOTATIONS ITEM FILE"},
    {files::SRETURN, "REBUILDING KEY FILES FOR SALES RETURN FILE"},
    {files::SRETITM, "REBUILDING KEY FILES FOR SALES RETURN ITEM FILE"},
    {files::PURORD, "REBUILDING KEY FILES FOR PURCHASE ORDER FILE"},
    {files::POITM, "REBUILDING KEY FILES FOR PURCH. ORDER ITEM FILE"},
    {files::PURCHASE, "REBUILDING KEY FILES FOR PURCHASE FILE"},
    {files::PURITM, "REBUILDING KEY FILES FOR PURCHASE ITEM FILE"},
    {files::WORKORD, "REBUILDING KEY FILES FOR WORKORDER FILE"},
    {files::WOITM, "REBUILDING KEY FILES FOR WORKORDER ITEM FILE"},
    {files::RMA, "REBUILDING KEY FILES FOR RMA FILE"},
    {files::RMAITM, "REBUILDING KEY FILES FOR RMA ITEM FILE"},
    {files::RECD, "REBUILDING KEY FILES FOR RECEIVED FILE"},
    {files::PAYMENT, "REBUILDING KEY FILES FOR PAYMENT FILE"},
    {files::RP3CNFG, "REBUILDING KEY FILES FOR RP3CNFG"},
    {files::RP3PNTR, "REBUILDING KEY FILES FOR RP3PNTR"},
    {files::RP3PORT, "REBUILDING KEY FILES FOR RP3PORT"},
};

bool is_printer_file(const KeyedFile& f) {
  return &f == &files::RP3CNFG || &f == &files::RP3PNTR || &f == &files::RP3PORT;
}

void welcome() {
  Screen s{.row = 1, .col = 1, .height = 25, .width = 80, .colour = 0x1B,
           .items = {
               text(3, 40, "W E L C O M E   T O"),
               box(4, 28, 3, 30, SINGLE),
               text(5, 32, "T H E  T I L L M O R A"),
               text(6, 44, "Version 1.41"),
               box(10, 4, 6, 74, DOUBLE),
               text(11, 6, "Tillmora is a store management tool for any kind of retail and"),
               text(12, 6, "wholesale business. It keeps track of all your transactions:"),
               text(13, 6, "quotations, orders, invoices, returns, purchases, receipts and"),
               text(14, 6, "payments, together with all your customer and supplier data."),
               text(25, 28, "Press"),
               text(25, 35, ">"),
               text(25, 36, "Enter", 0x1E),
               text(25, 41, "<"),
               text(25, 44, "to Continue"),
           }};
  ScreenGuard guard(s);
  OPEN_SCREEN(s);
  SETCURSOR();
  ASK();
}

// Opens one file of the check, answering what its open reports.
void check_file(const CheckedFile& entry) {
  KeyedFile& f = entry.file;
  const int rc = f.share();
  if (rc == NO_ERROR) return;
  if (rc == KEY_FILE_MUST_BE_REBUILT) {
    // The printer files are closed and opened again once their keys are rebuilt (the rebuild
    // works on the open file, so no close comes before it).
    build_keys_showing(f, entry.message);
    if (is_printer_file(f)) {
      f.close();
      f.share();
    }
    return;
  }
  if (rc == FILE_NOT_FOUND && &f != &files::PRMMST) {
    f.create();
    f.close();
    f.share();
    return;
  }
  // A business file that cannot be opened stays closed: its first operation reports it. Without
  // the printer files the program cannot go on.
  if (is_printer_file(f)) stop_for_good(std::string(f.layout().name) + ": " + ERROR());
}

// The business files the check left closed (a missing company file is a new installation's
// normal state), named on line 25 until a key is pressed: without it the operator would find
// their tables empty. As many names as fit, then how many more.
void report_unopened() {
  std::vector<std::string> names;
  for (const CheckedFile& entry : kFiles) {
    const KeyedFile& f = entry.file;
    if (f.is_open() || (&f == &files::PRMMST && !files::PRMMST.exists())) continue;
    names.push_back(f.file_name());
  }
  if (names.empty()) return;
  const std::string head = "CANNOT OPEN ", tail = " - RUN REBUILD KEYS";
  std::string list;
  for (std::size_t i = 0; i < names.size(); ++i) {
    const std::string more = i + 1 < names.size() ? " +" + std::to_string(names.size() - i - 1) + " MORE" : "";
    if (head.size() + list.size() + 1 + names[i].size() + more.size() + tail.size() > 80) {
      list += " +" + std::to_string(names.size() - i) + " MORE";
      break;
    }
    list += (list.empty() ? "" : " ") + names[i];
  }
  show_until_key(head + list + tail);
}

// Record 1 of the configuration file, added blank when it cannot be read.
void read_configuration() {
  if (files::RP3CNFG.get(1) == NO_ERROR) return;
  CLEAR(CFG);
  files::RP3CNFG.add();
  files::RP3CNFG.get(1);
}

}  // namespace

void take_current_printer() {
  struct Slot {
    Text<20>& printer;
    Text<4>& port;
  };
  const Slot slots[] = {{CFG.PNTRA, CFG.PORTA}, {CFG.PNTRB, CFG.PORTB}, {CFG.PNTRC, CFG.PORTC},
                        {CFG.PNTRD, CFG.PORTD}};
  int chosen = 3;
  if (CFG.LASTPNTR == "A") chosen = 0;
  if (CFG.LASTPNTR == "B") chosen = 1;
  if (CFG.LASTPNTR == "C") chosen = 2;
  if (slots[chosen].printer.blank()) {
    chosen = -1;
    for (int i = 0; i < 4 && chosen < 0; ++i)
      if (!slots[i].printer.blank()) chosen = i;
  }
  if (chosen < 0) {
    // A new installation: plain text prints on any queue, raw or with a driver; a printer with
    // control strings is the shop's choice in the printer setup.
    CURPRINTER = "PLAIN TEXT";
    CURPORT = "LPT1";
    return;
  }
  CURPRINTER = slots[chosen].printer;
  CURPORT = slots[chosen].port;
}

void require_data_directory() {
  // The company file is in the data directory, or on the shop's server when tillmora.conf names
  // one; a server out of reach is told as such.
  const bool company = files::PRMMST.exists();
  if (!company && ERRORCODE() != FILE_NOT_FOUND)
    throw NotADataDirectory("The books of this shop cannot be opened: " + ERROR());
  if (company) {
    // A station is registered for as long as it runs, so that a restore knows who has the books
    // open; while a restore runs, no station starts.
    std::string why;
    if (files::register_this_station("tillmora", why)) return;
    if (why == files::kBeingRestored) why += ": start tillmora again when the restore has ended.";
    throw NotADataDirectory(why);
  }
  std::error_code ec;
  const std::string here = std::filesystem::current_path(ec).string();
  throw NotADataDirectory(
      (here.empty() ? std::string("this directory") : here) + " is not a shop's data directory (it has no " +
      files::PRMMST.file_name() +
      ").\nStart tillmora in the shop's data directory, or make a new one with: tillmora-setup DIR");
}

void ZEB() {
  // Before anything is created: started in the wrong place, the file check would scatter empty
  // data files there.
  require_data_directory();
  REPORTDEVICE = "device.prn";
  SET_COLOURS(0x07, 0x00);
  BLANK();
  SET_COLOURS();
  welcome();

  Screen check{.row = 5, .col = 24, .height = 3, .width = 35, .colour = 0x1F,
               .items = {box(1, 1, 3, 35, DOUBLE), text(2, 5, "Wait... Checking Data Files")}};
  ScreenGuard guard(check);
  OPEN_SCREEN(check);
  HELP("POS.HLP");
  SET_REFRESH(60);
  for (const CheckedFile& entry : kFiles) {
    check_file(entry);
    if (&entry.file == &files::RP3CNFG) {
      read_configuration();
      take_current_printer();
    }
  }
  CLOSE_SCREEN(check);
  report_unopened();
  MAIN();
}

}  // namespace tillmora
