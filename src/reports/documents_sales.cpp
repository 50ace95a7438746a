// The quotation, the sales order, the sales return and the customer receipt.
#include <string>

#include "reports/documents.h"
#include "reports/documents_parts.h"
#include "reports/report_run.h"
#include "shell/globals.h"

namespace tillmora {
namespace {

using namespace documents;

// The column heads of a line table between two rules of 76 dashes, from column 3.
std::vector<SectionItem> line_heads(int first, const char* heads) {
  // Takes three rows. With first = 14 the closing rule lands on row 16, the last of a 17-row
  // block, so the document's lines start directly under it.
  return {{first, 3, dashes(76)}, {first + 1, 3, heads}, {first + 2, 3, dashes(76)}};
}

// The receipt's payment mode, right-aligned in 7 columns.
std::string payment_mode() {
  std::string mode;
  // Only the first character of the field decides. Any other code, a blank included, leaves mode
  // empty, and the result is then seven blanks.
  switch (REC.CHK_CASH[0]) {
    case 'C': mode = "CASH"; break;
    case 'K': mode = "CHECK"; break;
    case 'G': mode = "CHARGE"; break;
    default: break;
  }
  // The padding cannot go below zero while the words stay within 7 characters: CHARGE has 6 and
  // gets one blank, CASH gets three. A word longer than 7 would wrap the unsigned subtraction and
  // ask for an enormous string.
  return std::string(7 - mode.size(), ' ') + mode;
}

}  // namespace

// Prints the quotation in QUO as a sequence of sections in the body: heading, block, lines,
// totals, footing. Nothing is handed to the layout, so the order of the print calls is the order
// on paper. Both customers are needed together in one block, which is why each is kept in its own
// record rather than read from CST.
void QUOPRT() {
  read_company();
  const CSTRecord quoted = customer(QUO.CSTCD);
  const CSTRecord ship = customer(QUO.SHPCD);
  find_salesperson(QUO.SALEPERSON);
  const double rate = tax_rate(QUO.TAXCD);
  const DocumentLines lines = lines_by(files::QOITM, QOI_QUONOKEY, QOI.QUONO, QUO.QUONO, QOI.ITMCDGRP);
  // Reads QOI at the moment it is called, so it gives a line's amount only while print_lines has
  // that line in the buffer. Unlike the purchase order, the discount goes into the calculation.
  const auto amount = [] { return extended_amount(QOI.QTY, QOI.RATE, QOI.DISC); };
  Totals t;

  const Section heading = company_heading(1);
  Section block{.rows = 17,
                .items = {{1, 4, "Quotation No:"}, {1, 18, "N6", QUO.QUONO},
                          {1, 55, "Quotation Date:"}, {1, 71, "D8", QUO.DATE},
                          {3, 4, "Quoted To:"}, {3, 46, "Ship To:"},
                          {11, 4, "Salesperson:"}, {11, 17, "S20", SLM.NM},
                          {12, 4, "Ship Via   :"}, {12, 17, "S15", QUO.SHPVIA},
                          {12, 46, "Terms         :"}, {12, 62, "S10", QUO.TERMS}}};
  // Name, company, two address lines, city and phone take rows 4 to 9, which leaves row 10 empty
  // before the salesperson on row 11. The second address starts at column 46, clear of the first
  // one's 30-column fields, which end at column 33.
  add_address(block.items, 4, 4, quoted, {.company_width = 20});
  add_address(block.items, 4, 46, ship, {.company_width = 20});
  append(block.items, line_heads(14, "Item Code      Item Name                 Qty.    Rate  Disc.%     Ext Amt."));
  const Section line_row{.rows = 1,
                         .items = {{0, 3, "S12", QOI.ITMCDGRP}, {0, 18, "S25", ITM.DESC1}, {0, 44, "N7.2", QOI.QTY},
                                   {0, 52, "N7.2", QOI.RATE}, {0, 60, "N5.2", QOI.DISC}, {0, 70, "N9.2g", amount}}};
  // The right edge follows from the line row: its amount is 9 wide from column 70 and so ends at
  // column 78. Moving that column means changing this number too, or the totals no longer stand
  // under the amounts.
  const Section totals = totals_block(78, {rule(),
                                           {.label = "Sub Total", .value = t.subtotal},
                                           {.label = "Add Tax @", .value = t.tax, .rate = rate, .suffix = "%"},
                                           {.label = "Add Shipping & Handling", .value = QUO.SHIPHAND},
                                           rule(),
                                           {.label = "Invoice Amount", .value = t.amount},
                                           rule('=')});
  const Section footing = company_footing();
  run_report(ReportLayout{}, [&](Report& r) {
    r.print(heading);
    r.print(block);
    // Gives t its figures; the totals section names its fields and therefore has to be printed
    // after this call.
    t = print_lines(r, lines, line_row, amount, rate, QUO.SHIPHAND);
    r.print(totals);
    r.print(footing);
  });
}

// Follows the same course as the quotation, with one more step: the deposit is taken off the total
// to give a balance due, which can only be worked out once the lines have been added up.
void SOPRT() {
  read_company();
  const CSTRecord bill = customer(SLO.CSTCD);
  const CSTRecord ship = customer(SLO.SHPCD);
  find_salesperson(SLO.SLMCD);
  const double rate = tax_rate(SLO.TAXCD);
  const DocumentLines lines = lines_by(files::SLOITM, SOI_KEY, SOI.SONO, SLO.SONO, SOI.ITMCDGRP);
  const auto amount = [] { return extended_amount(SOI.QTY, SOI.RATE, SOI.DISC); };
  Totals t;
  // Declared outside the callback because the totals section refers to it before the report
  // starts, while its value is set during the run.
  double balance = 0;

  const Section heading = company_heading(1);
  Section block{.rows = 17,
                .items = {{1, 4, "Sales Order No  :"}, {1, 22, "N6", SLO.SONO},
                          {1, 52, "Sales Order Date:"}, {1, 70, "D8", SLO.DT},
                          {3, 4, "Bill To:"}, {3, 46, "Ship To:"},
                          {10, 4, "Cust P O No:"}, {10, 17, "S20", SLO.CSTPONO},
                          {11, 4, "Salesperson:"}, {11, 17, "S20", SLM.NM},
                          {12, 4, "Remarks    :"}, {12, 17, "S60", SLO.REMARK}}};
  // A company width of 0 drops the company row, so the address fills rows 4 to 8 and leaves row 9
  // empty above the customer's order number.
  add_address(block.items, 4, 4, bill, {.company_width = 0});
  add_address(block.items, 4, 46, ship, {.company_width = 0});
  append(block.items, line_heads(14, "Item Code      Item Name                     Qty.    Rate  Disc.%  Ext Amt."));
  const Section line_row{.rows = 1,
                         .items = {{0, 5, "S2", SOI.PC}, {0, 7, "S2", SOI.SC}, {0, 9, "S8", SOI.CD},
                                   {0, 18, "S25", ITM.DESC1}, {0, 48, "N7.2", SOI.QTY}, {0, 56, "N7.2", SOI.RATE},
                                   {0, 64, "N5.2", SOI.DISC}, {0, 70, "N9.2g", amount}}};
  // Balance Due has a format of its own because it can fall below zero: an amount of 80.00 with a
  // deposit of 100.00 leaves -20.00.
  const Section totals = totals_block(78, {rule(),
                                           {.label = "Sub Total", .value = t.subtotal},
                                           {.label = "Add Tax @", .value = t.tax, .rate = rate, .suffix = "%"},
                                           {.label = "Add Shipping & Handling", .value = SLO.SHIPHAND},
                                           rule(),
                                           {.label = "Sales  Amount", .value = t.amount},
                                           {.label = "Less Deposit", .value = SLO.DEPOSIT},
                                           rule(),
                                           {.label = "Balance Due", .value = balance, .format = "N-10.2g"},
                                           rule('=')});
  const Section footing = company_footing();
  run_report(ReportLayout{}, [&](Report& r) {
    r.print(heading);
    r.print(block);
    t = print_lines(r, lines, line_row, amount, rate, SLO.SHIPHAND);
    // Has to stand between the lines and the totals: before print_lines t.amount is not yet known,
    // and after r.print(totals) the balance would come too late for its row.
    balance = t.amount - SLO.DEPOSIT;
    r.print(totals);
    r.print(footing);
  });
}

// Here the heading and the page number belong to the layout rather than the body, so the callback
// prints just the lines and the totals. A return carries no shipping: print_lines gets 0 for it
// and the totals have no such row.
void SLSRTNPRT() {
  read_company();
  const CSTRecord returned_by = customer(SRE.CSTCD);
  const double rate = tax_rate(SRE.TAXCD);
  const DocumentLines lines = lines_by(files::SRETITM, SLI_KEY, SLI.SRNO, SRE.SRNO, SLI.ITMCDGRP);
  const auto amount = [] { return extended_amount(SLI.QTY, SLI.RATE, SLI.DISC); };
  Totals t;

  Section header{.rows = 12,
                 .items = {{0, 51, "Sales Return No:"}, {0, 68, "N6", SRE.SRNO},
                           {1, 51, "Date           :"}, {1, 68, "D8", SRE.DT},
                           {4, 1, "Customer Name & Address:"},
                           {9, 1, dashes(79)},
                           {10, 1, " Item Code      Item Name/Serial Number     Qty.    Rate    Disc%   Ext. Amt"},
                           {11, 1, dashes(79)}}};
  append(header.items, company_address(0, false));
  // The address starts on row 4 and, without the company, ends with the phone on row 8. A company
  // row would push the phone onto row 9, where the rule is.
  add_address(header.items, 4, 26, returned_by, {.company_width = 0});
  // The page number and the form feed end every page, the last one under the totals.
  const Section footer{.rows = 1, .items = {{0, 36, "Page #:"}, {0, 44, "N3", RPTPAGE}}, .form_feed = true};
  const Section line_row{.rows = 1,
                         .items = {{0, 2, "S12", SLI.ITMCDGRP}, {0, 16, "S25", ITM.DESC1}, {0, 43, "N7.2", SLI.QTY},
                                   {0, 52, "N7.2", SLI.RATE}, {0, 61, "N5.2", SLI.DISC}, {0, 68, "N9.2g", amount}}};
  // The edge is 76 here because the line amount starts at column 68, two columns further left than
  // on the quotation and the sales order.
  const Section totals = totals_block(76, {rule(),
                                           {.label = "Sub Total", .value = t.subtotal},
                                           {.label = "Add: Tax @", .value = t.tax, .rate = rate, .suffix = "%"},
                                           rule(),
                                           {.label = "Sales Return Amount", .value = t.amount},
                                           rule('=')});
  run_report(ReportLayout{.header = &header, .footer = &footer, .body_length = 47}, [&](Report& r) {
    t = print_lines(r, lines, line_row, amount, rate, 0);
    r.print(totals);
  });
}

// The receipt has no lines or totals: everything comes from REC and one customer, laid out in a
// single block under the company heading. The customer record is a local that lives until
// run_report returns, as the block's address rows are built from its fields.
void RECPRT() {
  read_company();
  const CSTRecord from = customer(REC.CSTCD);
  const Section heading = company_heading(4);
  // The function payment_mode is passed as the source itself, without being called here. Its
  // result fills the 7 columns of its S7 field.
  Section block{.rows = 30,
                .items = {{1, 2, dashes(77)},
                          {2, 4, "Receipt No  :"}, {2, 18, "N7", REC.RECDNO},
                          {2, 64, "Date:"}, {2, 70, "D8", REC.DT},
                          {3, 2, dashes(77)},
                          {5, 4, "Received From   :"},
                          {12, 4, "Amount Received :"}, {12, 22, "N10.2g", REC.AMTRECD},
                          {12, 36, "Towards Invoice #    :"}, {12, 59, "N7", REC.INVNO},
                          {14, 4, "Mode of Payment :"}, {14, 22, "S7", payment_mode},
                          {14, 36, "Check# / ChargeCard# :"}, {14, 59, "S20", REC.CHQNO},
                          {16, 2, dashes(77)},
                          {19, 4, "Signature :"}, {19, 50, "Date:"},
                          {20, 4, std::string(30, '_')}, {20, 50, std::string(20, '_')}}};
  // Starts on the row of the Received From label and runs through the phone on row 10, leaving row
  // 11 empty before the amount.
  add_address(block.items, 5, 22, from);
  run_report(ReportLayout{}, [&](Report& r) {
    r.print(heading);
    r.print(block);
  });
}

}  // namespace tillmora
