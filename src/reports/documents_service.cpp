// The RMA (goods sent to a vendor for repair) and the work order (a customer's repair job).
#include "reports/documents.h"
#include "reports/documents_parts.h"
#include "reports/report_run.h"
#include "reports/routing.h"
#include "screen/keys.h"
#include "screen/screen.h"
#include "shell/globals.h"

namespace tillmora {
namespace {

using namespace documents;

constexpr int kMagenta = 0x5F;  // bright white on magenta

// The work order cannot be viewed first: the operator confirms that the printer is ready.
bool printer_confirmed() {
  Screen ready{.row = 11, .col = 22, .height = 6, .width = 38, .colour = kMagenta,
               .items = {box(1, 1, 6, 38).shadowed(), text(2, 4, "Make sure Your printer is ready."),
                         text(3, 4, "You can not print this to screen."), text(4, 4, "ESC - Exit."),
                         text(4, 20, "Enter - Continue.")}};
  OpenScreen shown(ready);
  // Every key except ESC goes on with printing, not just the Enter that the window names.
  return ASK() != ESC;
}

// Prints straight to the standard printer device, with the current printer's control strings,
// under the building window; no report file and no routing.
void print_while_building(const ReportLayout& layout, const std::function<void(Report&)>& body) {
  Screen building{.row = 11, .col = 22, .height = 6, .width = 38, .colour = kMagenta,
                  .items = {box(1, 1, 6, 38).shadowed(), text(2, 11, "Building report ...."),
                            text(4, 9, "(Press ESC to Cancel)")}};
  // The window belongs to this local, so it has to stay in scope until print_straight has
  // returned.
  OpenScreen shown(building);
  print_straight(layout, "", body);
}

}  // namespace

// Brings two parties together, the vendor in VND and the customer in a copy, each in its own
// column of the header. The lines are found by RMA.RMANO, not by the RMASEQNO that is printed
// above it.
void RMAPRT() {
  read_company();
  find_vendor(RMA.VNDCD);
  const CSTRecord owner = customer(RMA.CSTCD);
  // A line without an item code is not printed.
  const DocumentLines lines = lines_by(files::RMAITM, RMI_KEY, RMI.RMANO, RMA.RMANO, RMI.ITMCDGRP,
                                       [] { return !RMI.ITMCDGRP.blank(); });

  Section header{.rows = 22,
                 .items = {{0, 55, "RMA Seq No:"}, {0, 67, "N6", RMA.RMASEQNO},
                           {1, 55, "RMA No    :"}, {1, 67, "S8", RMA.RMANO},
                           {2, 55, "Date      :"}, {2, 67, "D8", RMA.DT},
                           {4, 1, "Vendor Name :"}, {4, 41, "Customer Name :"},
                           {10, 17, "Ext:"}, {10, 22, "S4", VND.EXT},
                           {12, 1, "REMARKS :"}, {12, 11, "S60", RMA.REMARK1}, {13, 11, "S60", RMA.REMARK2},
                           {14, 11, "S60", RMA.REMARK3}, {15, 11, "S60", RMA.REMARK4},
                           {18, 11, dashes(59)},
                           {19, 11, "Item Code     Item Name                Serial Number   Qty"},
                           {20, 11, dashes(59)}}};
  append(header.items, company_address(0, false));
  // Fills rows 5 to 10, with the phone last in columns 1 to 15. The Ext: label at column 17 of row
  // 10 relies on this; dropping a row from the address would part the phone from its extension.
  add_address(header.items, 5, 1, VND);
  add_address(header.items, 5, 41, owner, {.company_width = 20});
  const Section line_row{.rows = 1,
                         .items = {{0, 11, "S2", RMI.PC}, {0, 13, "S2", RMI.SC}, {0, 15, "S8", RMI.CD},
                                   {0, 24, "S25", ITM.DESC1}, {0, 50, "S15", RMI.SERIALNO}, {0, 66, "N4", RMI.QTY}}};
  // The text is on row 1, so the empty row 0 sets it apart from the last line printed. The form
  // feed ends the document here.
  const Section action{.rows = 2, .items = {{1, 1, "Action Desired :"}, {1, 18, "S60", RMA.ACTION}},
                       .form_feed = true};
  run_report(ReportLayout{.header = &header}, [&](Report& r) {
    // These lines have no price: the amount function is empty, rate and shipping are 0, and the
    // returned totals are ignored.
    print_lines(r, lines, line_row, {}, 0, 0);
    r.print(action);
  });
}

// Asks before anything is read, so ESC leaves the record buffers as they were. After that the
// header block, the column heads, the lines and a closing rule are printed in turn.
void WOPRT() {
  if (!printer_confirmed()) return;
  read_company();
  const CSTRecord owner = customer(WOR.CSTCD);
  const DocumentLines lines = lines_by(files::WOITM, WOI_KEY, WOI.WONO, WOR.WONO, WOI.ITMCDGRP);

  // The last text is on row 24 of 28, which leaves three empty rows before the column heads.
  Section block{.rows = 28,
                .items = {{0, 53, "Work Order No  :"}, {0, 69, "N6", WOR.WONO},
                          {1, 53, "Work Order Date:"}, {1, 69, "D8", WOR.DT},
                          {4, 1, "Customer Name:"},
                          {9, 1, "Work Phone :"}, {9, 14, "S15", owner.WRKPHONE},
                          {9, 41, "Home Phone :"}, {9, 54, "S15", owner.HOMEPHONE},
                          {11, 1, "ITEM RECEIVED:"}, {12, 5, "S60", WOR.ITMRECD1}, {13, 5, "S60", WOR.ITMRECD2},
                          {14, 5, "S60", WOR.ITMRECD3},
                          {16, 1, "PROBLEM :"}, {17, 5, "S60", WOR.PROBLEM1}, {18, 5, "S60", WOR.PROBLEM2},
                          {19, 5, "S60", WOR.PROBLEM3},
                          {21, 1, "SOLUTION:"}, {22, 5, "S60", WOR.SOLUTION1}, {23, 5, "S60", WOR.SOLUTION2},
                          {24, 5, "S60", WOR.SOLUTION3}}};
  append(block.items, company_address(0, false));
  // Ends with the city on row 8. The phone is left out because it would fall on row 9 at column
  // 16, over the work phone printed there from column 14.
  add_address(block.items, 4, 16, owner, {.phone = false});
  // Kept apart from the layout's header, so the heads are printed once, after the block.
  const Section heads{.rows = 3,
                      .items = {{0, 9, dashes(63)},
                                {1, 9, "Item Code           Description                     Qty"},
                                {2, 9, dashes(63)}}};
  const Section line_row{.rows = 1,
                         .items = {{0, 9, "S12", WOI.ITMCDGRP}, {0, 29, "S25", ITM.DESC1}, {0, 62, "N7.2", WOI.QTY}}};
  const Section closing{.rows = 1, .items = {{0, 9, dashes(63)}}, .form_feed = true};
  print_while_building(ReportLayout{}, [&](Report& r) {
    r.print(block);
    r.print(heads);
    // Quantities only, as on the RMA: no amount function is given and the totals are not used.
    print_lines(r, lines, line_row, {}, 0, 0);
    r.print(closing);
  });
}

}  // namespace tillmora
