// The purchase order.
#include "reports/documents.h"
#include "reports/documents_parts.h"
#include "reports/report_run.h"

namespace tillmora {

using namespace documents;

// Works on the order whose header is already in PRO. The vendor and tax lookups come first because
// the header section and the totals below draw on VND and rate, and the lines are matched by
// POI.PONO against PRO.PONO.
void POPRT() {
  read_company();
  find_vendor(PRO.VNDCD);
  const double rate = tax_rate(PRO.TAXCD);
  const DocumentLines lines = lines_by(files::POITM, POI_KEY, POI.PONO, PRO.PONO, POI.ITMCDGRP);
  // Purchase lines carry no discount.
  const auto amount = [] { return POI.QTY * POI.RATE; };
  Totals t;

  // The last item stands on row 15 of 17, so row 16 stays empty between the column heads and what
  // follows.
  Section header{.rows = 17,
                 .items = {{0, 51, "Purchase Order No  :"}, {0, 72, "N6", PRO.PONO},
                           {1, 51, "Purchase Order Date:"}, {1, 72, "D8", PRO.DT},
                           {5, 1, "Bill To:"},
                           {10, 1, "Phone No :"}, {10, 12, "S15", VND.WRKPHONE},
                           {10, 30, "Extension:"}, {10, 41, "S4", VND.EXT},
                           {11, 1, "Remarks :"}, {11, 11, "S60", PRO.REMARK},
                           {13, 7, dashes(72)},
                           {14, 7, "Item Code      Item Name                     Qty.    Rate    Ext Amt."},
                           {15, 7, dashes(72)}}};
  append(header.items, company_address(0, true));
  // Without the phone the address fills rows 5 to 9 and ends just above the labelled phone on row
  // 10; a longer address would print over that row.
  add_address(header.items, 5, 10, VND, {.phone = false});
  const Section line_row{.rows = 1,
                         .items = {{0, 9, "S2", POI.PC}, {0, 11, "S2", POI.SC}, {0, 13, "S8", POI.CD},
                                   {0, 22, "S25", ITM.DESC1}, {0, 52, "N7.2", POI.QTY}, {0, 60, "N7.2", POI.RATE},
                                   {0, 70, "N9.2g", amount}}};
  const Section totals = totals_block(78,
                                      {rule(),
                                       {.label = "Sub Total", .value = t.subtotal},
                                       {.label = "Add Tax @", .value = t.tax, .rate = rate, .suffix = " %"},
                                       {.label = "Add Shipping & Handling", .value = PRO.SHIPHAND},
                                       rule(),
                                       {.label = "Invoice Amount", .value = t.amount},
                                       rule('=')},
                                      true);
  run_report(ReportLayout{.header = &header}, [&](Report& r) {
    // The lines have to be printed before the totals, since this call is what fills t. A line of 3
    // at 12.50 contributes 37.50 through amount.
    t = print_lines(r, lines, line_row, amount, rate, PRO.SHIPHAND);
    r.print(totals);
  });
}

}  // namespace tillmora
