// Golden copies of documents and reports whose figures must add up and fit their columns: each is
// run with keys on the memory screen, routed to a disk file, and the copy compared line for line
// with the text it must hold.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <initializer_list>
#include <tuple>
#include <string>
#include <utility>
#include <vector>

#include "files/dates.h"
#include "files/text.h"
#include "masters_fixture.h"
#include "reports/aging.h"
#include "reports/business.h"
#include "reports/documents.h"
#include "reports/lists.h"
#include "reports/report_format.h"
#include "scenario/reports_routing_fixture.h"
#include "screen/keys.h"
#include "screen/memory_backend.h"
#include "support/rows.h"
#include "support/shop_seed.h"

using namespace tillmora;
using namespace tillmora::testing;

namespace {

using Lines = std::vector<std::string>;

std::string dashes(std::size_t n) { return std::string(n, '-'); }

// Appends `more` to `lines`; `empty` empty lines when given as a count.
void add(Lines& lines, const Lines& more) { lines.insert(lines.end(), more.begin(), more.end()); }
// The count is unsigned, so a caller that passes a page length less the lines so far must not have
// gone past that length: 53 - 54 would wrap to a huge number, not to a negative one.
void add_empty(Lines& lines, std::size_t n) { lines.insert(lines.end(), n, ""); }

// The copy's lines (CR LF ends each; a form feed stays at the start of the line after it), in
// UTF-8 so that box characters read as they look.
Lines lines_of(const std::string& bytes) {
  // For example "A\r\n\fB\r\n\f" becomes "A", "\fB" and "\f". An empty copy gives no lines at all,
  // and two line ends in a row give an empty line, which counts in the comparison.
  Lines out;
  std::size_t start = 0;
  // Steps over both bytes of the line end; a CR or LF that stands alone is no line end here and
  // stays in the text, so it shows up as a difference.
  for (std::size_t at; (at = bytes.find("\r\n", start)) != std::string::npos; start = at + 2)
    out.push_back(cp437_to_utf8(bytes.substr(start, at - start)));
  // A form feed ends a copy without a line end after it.
  if (start < bytes.size())
    out.push_back(cp437_to_utf8(bytes.substr(start)) + (bytes.substr(start) == "\f" ? "" : "<no line end>"));
  // Any remainder other than a single form feed carries the "<no line end>" mark, so a last line
  // that lost its CR LF cannot match the wanted text by accident.
  return out;
}

// Every line as wanted, and no more or fewer; the first lines that differ are shown.
void expect_golden(const std::string& copy, const Lines& want) {
  const Lines got = lines_of(copy);
  int shown = 0;
  for (std::size_t i = 0; i < std::max(got.size(), want.size()) && shown < 5; ++i) {
    const std::string g = i < got.size() ? got[i] : "<missing>";
    const std::string w = i < want.size() ? want[i] : "<none>";
    if (g == w) continue;
    ADD_FAILURE() << "line " << i << "\n   got: [" << g << "]\n  want: [" << w << "]";
    ++shown;
  }
  // Checked apart from the loop, which may have stopped at its fifth difference before it came to
  // the end of either side.
  EXPECT_EQ(got.size(), want.size()) << "lines in the copy";
}

// Kept as a std::string so that the tests can write "\f" + kStarNote; the form feed before the
// note belongs to the same line of the copy, as lines_of() splits it.
const std::string kStarNote(kStarredFigureNote);

// The shared set-up of these tests: the static helpers store the records a report reads, then
// disk_copy() runs the report and returns the bytes for expect_golden(). An ASSERT that fails
// inside a void helper leaves that helper and not the test, so further failures may follow from
// the first one.
class Figures : public RoutingTest {
 protected:
  // Read once for each test object, so that the dates stored in the records and the dates in the
  // wanted text are counted from the same day.
  const int32_t now = today();

  // A fixture derived from this one with its own SetUp must call this first, as BusyDay does,
  // before it adds records.
  void SetUp() override {
    RoutingTest::SetUp();
    reset_report_selections();
  }

  // Runs the procedure with the keys of its own windows, takes Disk in the routing menu, copies
  // the report to copy.txt and leaves the menu; returns the copy.
  template <class Proc>
  std::string disk_copy(Proc proc, std::initializer_list<Step> keys) {
    // The routing keys are queued ahead of proc() because the lambda cannot push any more once the
    // procedure is running: D and ENTER, the file name, then ENTER, ENTER and ESC. A change to the
    // number of prompts on the way to the file has to be matched here, for all the reports at
    // once.
    run(
        [&] {
          screen::push_key('D');
          screen::push_key(ENTER);
          screen::type("copy.txt");
          for (int k : {ENTER, ENTER, ESC}) screen::push_key(k);
          proc();
        },
        keys);
    return read_file("copy.txt");
  }

  // Two headings are drawn from this record: the invoice prints HEAD1 and FOOT1, while the invoice
  // list and the reorder list print NAME with CITY, STATE and ZIP. The capitals in HEAD1 make it
  // plain in the wanted text which of the two names was used.
  static void company() {
    ASSERT_EQ(files::PRMMST.create(), 0);
    ASSERT_EQ(files::PRMMST.share(), 0);
    add_record(files::PRMMST, PRM, [] {
      PRM.NAME = "Tillmora Test Shop";
      PRM.CITY = "Springfield";
      PRM.STATE = "IL";
      PRM.ZIP = "62701";
      PRM.HEAD1 = "TILLMORA TEST SHOP";
      PRM.FOOT1 = "Thank you for your business.";
    });
  }
  // The ZIP has ten characters on purpose for the layouts: the invoice and the label show
  // 62701-1234 whole, the statement cuts it to 62701-12. No home phone is set, so the statement's
  // H.Ph# field is wanted blank.
  static void customer(const char* cd, const char* name) {
    add_record(files::CSTMST, CST, [&] {
      CST.CD = cd;
      CST.NAME = name;
      CST.CONM = "Buyer & Co";
      CST.ADD1 = "1 Elm Road";
      CST.ADD2 = "Flat 2";
      CST.CITY = "Springfield";
      CST.STATE = "IL";
      CST.ZIP = "62701-1234";
      CST.WRKPHONE = "555-0101";
    });
  }
  // Fetches the record by its code before changing it, so that put() writes back the other fields
  // as they were stored. The code must therefore have been added already, or the get fails and
  // nothing is written.
  static void set_tax_rate(const char* cd, double rate) {
    TAX.CD = cd;
    ASSERT_EQ(files::TAXMST.get(TAX_KEY), 0);
    TAX.TAXRATE = rate;
    ASSERT_EQ(files::TAXMST.put(), 0) << ERROR();
  }
  // Filled with designated initialisers, which must follow the order of the members. Whatever a
  // test leaves out is zero, and the tax code is then T1.
  struct InvoiceData {
    int no;
    int32_t date;
    double amount, paid = 0, returned = 0, shipping = 0;
    const char* tax = "T1";
  };
  // Stores the header alone; the item lines are added separately and the amount is not worked out
  // from them, so a case has to pass figures that agree. The ship-to code is C1, the same customer
  // as the bill-to, which is why invoice_page() wants the same address twice.
  static void invoice(const InvoiceData& d) {
    add_invoice(d.no, d.amount, d.paid, d.returned, [&d] {
      INV.DATE = d.date;
      INV.SHPCD = "C1";
      INV.TAXCD = d.tax;
      INV.TERMS = "Net 30";
      INV.SHIPHAND = d.shipping;
    });
  }
};

// ---- the invoice: the amounts as issued, adding up on the page ----

// The invoice of one shop and customer; what differs between the cases is the lines and the
// totals under them.
struct IssuedCase {
  // Also becomes the last part of the test's name, so it must be unique among the cases and hold
  // no spaces or punctuation.
  const char* name;
  std::vector<std::pair<double, double>> lines;  // quantity and rate
  double rate_then, rate_now;                     // the tax code's rate when written, and today
  // The amount includes tax and shipping: 100.00 of goods, 6.50 of tax and 5.00 of shipping are
  // stored as 111.50.
  double amount, paid, returned, shipping;        // as stored in the header
  Lines rows;                                     // the line rows and the totals as printed
};

// GoogleTest finds this when it prints a parameter, so a failure names its case; without it the
// parameter would be shown as raw bytes.
std::ostream& operator<<(std::ostream& os, const IssuedCase& c) { return os << c.name; }

// The totals under the lines, as the layout places them.
Lines totals(const char* subtotal, const char* rate, const char* tax, const char* shipping, const char* amount,
             const char* received, const char* note, const char* balance) {
  // The figures are passed already padded, because their widths differ while they all end in
  // column 80: the subtotal has 10 characters from column 71, the tax 9 from column 72 and the
  // balance 11 from column 70. A figure one character short would shift its right edge.
  return {cols({{69, dashes(12)}}),
          cols({{55, "Total    :"}, {71, subtotal}}),
          cols({{69, dashes(12)}}),
          cols({{39, "Add Tax @"}, {49, rate}, {56, "%       :"}, {72, tax}}),
          cols({{39, "Add Shipping & Handling  :"}, {72, shipping}}),
          cols({{69, dashes(12)}}),
          cols({{39, "Invoice Amount           :"}, {71, amount}}),
          cols({{39, "Minus Amount Received    :"}, {71, received}}),
          cols({{69, dashes(12)}}),
          cols({{4, fit(note, 40)}, {48, "Balance Due     :"}, {70, balance}}),
          cols({{69, std::string(12, '=')}})};
}

// The item AB01WIDGET prints in three parts, AB, 01 and WIDGET, from columns 1, 3 and 5. The
// discount is fixed at 0.00, so the wanted amount is simply quantity times rate: 3 at 11.110 gives
// 33.33.
std::string line_row(const char* qty, const char* rate, const char* amount) {
  return cols({{1, "AB"}, {3, "01"}, {5, fit("WIDGET", 16)}, {22, fit("Blue widget", 25)}, {47, qty}, {56, rate},
               {65, " 0.00"}, {71, amount}});
}

// The whole page of invoice 501: heading, block, `rows`, empty rows down to the footing at line
// 53 (62 less the footing's 9 lines: its rule, FOOT1, the empty row, the three spare lines, two
// empty rows and the blank page number), the footing and the form feed.
Lines invoice_page(const Lines& rows) {
  // The city takes 15 columns and a space follows it, so the 11 letters of Springfield leave five
  // spaces before the state.
  const std::string address = "Springfield     IL 62701-1234";
  Lines page = {"",
                "   " + centre("TILLMORA TEST SHOP", 75),
                "",
                cols({{29, dashes(26)}}),
                cols({{28, "|  Invoice No  :"}, {45, "   501"}, {55, "|"}}),
                cols({{28, "|  Invoice Date:"}, {45, "03/15/26"}, {55, "|"}}),
                cols({{29, dashes(26)}}),
                "",
                cols({{4, "Bill To:"}, {46, "Ship To :"}})};
  for (const char* l : {"Ann Buyer", "Buyer & Co", "1 Elm Road", "Flat 2"}) page.push_back(cols({{4, fit(l, 30)}, {46, fit(l, 30)}}));
  add(page, {cols({{4, address}, {46, address}}),
             cols({{4, fit("555-0101", 15)}, {46, fit("555-0101", 15)}}),
             "",
             cols({{4, "Prchs Ord # :"}, {18, fit("", 20)}}),
             cols({{4, "Check No.   :"}, {18, fit("", 6)}}),
             cols({{4, "Salesperson :"}, {18, fit("", 20)}, {52, "Terms       :"}, {66, fit("Net 30", 10)}}),
             cols({{4, "Ship Via    :"}, {18, fit("", 15)}, {52, "Deposit     :"}, {66, "      0.00"}}),
             cols({{4, "Remarks     :"}, {18, fit("", 60)}}),
             "",
             dashes(80),
             "|      Item Code    |       Item Name       |   Qty.  |   Rate | Disc| Ext Amt.|",
             dashes(80),
             ""});
  add(page, rows);
  // The heading and block take 26 lines, and one item line with its 11 lines of totals makes 38,
  // so 15 empty lines follow. `rows` may hold 27 lines at most; with more the subtraction would
  // wrap round.
  add_empty(page, 53 - page.size());
  add(page, {cols({{5, dashes(75)}}), cols({{5, fit("Thank you for your business.", 75)}}), ""});
  for (int spare = 0; spare < 3; ++spare) page.push_back(cols({{5, fit("", 75)}}));
  add(page, {"", "", std::string(36, ' '), "\f"});  // the page number's place, blank on one page
  return page;
}

// A line row with the totals straight under it.
Lines under(const std::string& line, Lines totals_rows) {
  totals_rows.insert(totals_rows.begin(), line);
  return totals_rows;
}

class IssuedInvoices : public Figures, public ::testing::WithParamInterface<IssuedCase> {};

// Each case stores the item, the tax code at its old rate, the invoice and its lines, then moves
// the rate to today's and prints. The wanted page comes from the case's own rows, so a figure
// recalculated from the current tax record would show up as a difference.
TEST_P(IssuedInvoices, PrintTheAmountsAsIssuedSoThatThePageAddsUp) {
  const IssuedCase& c = GetParam();
  company();
  customer("C1", "Ann Buyer");
  // The records are shared buffers, so one is cleared before it is filled; otherwise fields set
  // for an earlier record would be stored with this one.
  CLEAR(ITM);
  ITM.CDGRP = "AB01WIDGET";
  ITM.DESC1 = "Blue widget";
  ASSERT_EQ(files::ITMMST.add(), 0);
  add_tax_code("T1", c.rate_then, "North");
  invoice({.no = 501, .date = day_number(2026, 3, 15), .amount = c.amount, .paid = c.paid, .returned = c.returned,
           .shipping = c.shipping});
  for (const auto& [qty, rate] : c.lines) add_invoice_line(501, "AB01WIDGET", qty, rate);
  add_invoice_line(502, "AB01WIDGET", 9, 9);  // the next invoice's line does not print
  // Done only after the invoice and its lines are stored, so that the tax record and the stored
  // amounts disagree when the page is printed, as with 6.5 then and 8.25 now. Where the two rates
  // are equal the tax record is left alone.
  if (c.rate_now != c.rate_then) set_tax_rate("T1", c.rate_now);
  INV.INVNO = 501;
  // INVPRT is given neither a number nor keys, so the invoice to print must be the current INV
  // record; this brings 501 back into it after the other records have been written.
  ASSERT_EQ(files::INVOICE.get(INV_NOKEY), 0);
  expect_golden(disk_copy(INVPRT, {}), invoice_page(c.rows));
}

// The wanted balance is amount less received less returned: 108.25 - 128.25 = -20.00 for an
// overpayment. With 30.00 returned on a fully paid invoice the same sum gives -30.00, yet 0.00 and
// the note are wanted. In the last case the stored tax is 36.08 - 33.33 = 2.75, which divided back
// gives about 8.2508%, so the page must settle on 8.2500 and not on the bare quotient.
INSTANTIATE_TEST_SUITE_P(
    Cases, IssuedInvoices,
    ::testing::Values(
        // Paid 20.00 more than the invoice: the credit shows with its sign.
        IssuedCase{"Overpaid", {{2, 50}}, 8.25, 8.25, 108.25, 128.25, 0, 0,
                   under(line_row("    2.00", "  50.000", "    100.00"),
                    totals("    100.00", " 8.2500", "     8.25", "     0.00", "    108.25", "    128.25", "",
                           "     -20.00"))},
        // A return larger than what was owed settles the invoice: no credit, the note says so.
        IssuedCase{"ReturnedMoreThanOwed", {{2, 50}}, 8.25, 8.25, 108.25, 108.25, 30, 0,
                   under(line_row("    2.00", "  50.000", "    100.00"),
                    totals("    100.00", " 8.2500", "     8.25", "     0.00", "    108.25", "    108.25",
                           "[ TOTAL SALE RETURNED. NO DUES. ]", "       0.00"))},
        // 108.25 - 50.00 received - 30.00 returned.
        IssuedCase{"ReturnedLessThanOwed", {{2, 50}}, 8.25, 8.25, 108.25, 50, 30, 0,
                   under(line_row("    2.00", "  50.000", "    100.00"),
                    totals("    100.00", " 8.2500", "     8.25", "     0.00", "    108.25", "     50.00",
                           "[ SALE RETURNED. AMOUNT = 30.00 ]", "      28.25"))},
        // Written at 6.5%, the code's rate is 8.25% now: the invoice still shows what it charged.
        IssuedCase{"RateChangedSinceWritten", {{2, 50}}, 6.5, 8.25, 111.50, 111.50, 0, 5,
                   under(line_row("    2.00", "  50.000", "    100.00"),
                    totals("    100.00", " 6.5000", "     6.50", "     5.00", "    111.50", "    111.50", "",
                           "       0.00"))},
        // 33.33 at 8.25% is 2.749725, stored as 36.08: the rate it was charged at is found again.
        IssuedCase{"RateChangedOnAnAmountWithCents", {{3, 11.11}}, 8.25, 9, 36.08, 0, 0, 0,
                   under(line_row("    3.00", "  11.110", "     33.33"),
                    totals("     33.33", " 8.2500", "     2.75", "     0.00", "     36.08", "      0.00", "",
                           "      36.08"))}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- the mailing label and the statement: their layouts' widths ----

TEST_F(Figures, TheMailingLabelPrintsTheNineRowsOfItsLayout) {
  customer("C1", "Ann Buyer");
  // The label is printed from the INV record in memory: no invoice is added to the file. SHPCD
  // stays cleared, so the address under Ship To is that of the customer in CSTCD.
  CLEAR(INV);
  INV.INVNO = 42;
  INV.DATE = day_number(2026, 12, 22);
  INV.CSTCD = "C1";
  // The two empty rows at the end belong to the layout and count towards its nine; no form feed
  // follows them.
  expect_golden(disk_copy(BILLTO, {}),
                {cols({{29, "Packing Slip # :"}, {46, "    42"}}),
                 cols({{29, "Packing Date   :"}, {46, "12/22/26"}}),
                 cols({{26, "Ship To:"}}),
                 cols({{26, fit("Ann Buyer", 30)}}),
                 cols({{26, fit("1 Elm Road", 30)}}),
                 cols({{26, fit("Flat 2", 30)}}),
                 cols({{26, "Springfield    "}, {42, "IL"}, {45, "62701-1234"}}),
                 "",
                 ""});
}

// One invoice has to carry through every column: 250.00 less 100.00 paid is 150.00 due, and less
// the 20.00 returned leaves a balance of 130.00. As it is the only one, the totals and the grand
// totals repeat the same figures, in wider fields.
TEST_F(Figures, TheStatementPrintsTheZipEightWide) {
  company();
  customer("C1", "Ann Buyer");
  invoice({.no = 503, .date = now - 10, .amount = 250, .paid = 100, .returned = 20});
  const std::string today_text = format_mmddyy(now);
  const std::string title = cols({{22, "C U S T O M E R (S)    S T A T E M E N T"}});
  const std::string footer = cols({{36, "Page  #:"}, {44, "  1"}});
  Lines want = {"", "", title, cols({{22, dashes(40)}}), "",
                "",
                cols({{1, "Customer Code & Name:"}, {22, "C1    "}, {29, fit("Ann Buyer", 30)}, {60, "W.Ph#:"},
                      {66, fit("555-0101", 15)}}),
                cols({{29, fit("Buyer & Co", 30)}, {60, "H.Ph#:"}, {66, fit("", 15)}}),
                cols({{29, fit("1 Elm Road", 30)}, {60, "Date:"}, {65, today_text}}),
                cols({{29, fit("Flat 2", 30)}}),
                cols({{29, "Springfield    "}, {45, "IL"}, {48, "62701-12"}}),
                "",
                dashes(80),
                "Invoice  Invoice   Invoice    Amount   Invoice     Amount   Balance     Finance",
                "  No.     date     Amount      Paid   Amount Due   Return    due        charges",
                dashes(80),
                "",
                cols({{1, "   503"}, {9, format_mmddyy(now - 10)}, {17, "    250.00"}, {28, "    100.00"},
                      {39, "   150.00"}, {49, "     20.00"}, {60, "    130.00"}, {72, "     0.00"}}),
                "",
                cols({{5, "TOTALS   :"}, {15, "     250.00"}, {27, "     100.00"}, {38, "    150.00"},
                      {48, "      20.00"}, {59, "     130.00"}, {70, "       0.00"}}),
                cols({{15, dashes(66)}})};
  add_empty(want, 57 - want.size());  // the statement's page is filled to line 58
  // The grand totals stand on a page of their own, which is not filled up and carries the same
  // footer, page number 1 included. The form feed between the pages has its own line end, so it is
  // a separate entry before the empty line.
  add(want, {footer, "\f", "", title, cols({{22, dashes(40)}}), "",
             cols({{1, "GRANDTOTALS:"}, {14, "     250.00"}, {26, "     100.00"}, {37, "    150.00"},
                   {48, "      20.00"}, {59, "     130.00"}, {70, "       0.00"}}),
             cols({{14, dashes(67)}}), footer, "\f"});
  expect_golden(disk_copy(CUSTFINST, {"C1", ENTER, "C1", ENTER}), want);
}

// ---- totals of a busy shop: without separators and dollar sign, else asterisks and a note ----

TEST_F(Figures, TheReceivablesAgingPrintsAMillionOverNinetyDaysWithoutItsSeparators) {
  customer("C1", "Ann Buyer");
  // 100 and 95 days both fall in the column over 90 days, which adds up to 1188645.74; the third
  // invoice, 10 days old, puts 250 - 100 - 20 = 130.00 in the first column. All of it together is
  // 1188775.74.
  invoice({.no = 501, .date = now - 100, .amount = 594322.87});
  invoice({.no = 502, .date = now - 95, .amount = 594322.87});
  invoice({.no = 503, .date = now - 10, .amount = 250, .paid = 100, .returned = 20});
  const std::string today_text = format_mmddyy(now);
  // Separators and dollar sign are dropped together: 1,188,775.74 would fill the 12 columns of the
  // customer's amount exactly, yet it is wanted as 1188775.74. The grand total keeps both, as its
  // field has 14 columns.
  Lines want = {"",
                cols({{24, "ACCOUNTS RECEIVABLE AGING REPORT"}}),
                cols({{1, "DATE :"}, {8, today_text}, {68, "Page #:"}, {76, "  1"}}),
                "",
                dashes(80),
                "* Customer          |          RECEIVABLES  DUE  IN DAYS            | Customer'S",
                "--------------------|-----------------------------------------------|",
                "Invoice# | Date     |  0 - 30  |   31 - 60 |  61 -  90 |  90 + DAYS | Amount due",
                dashes(80),
                "",
                "",
                cols({{1, "*"}, {3, fit("Ann Buyer", 30)}}),
                cols({{2, "    501"}, {11, format_mmddyy(now - 100)}, {60, "594322.87"}}),
                cols({{2, "    502"}, {11, format_mmddyy(now - 95)}, {60, "594322.87"}}),
                cols({{2, "    503"}, {11, format_mmddyy(now - 10)}, {21, "   130.00"}, {60, fit("", 9)}}),
                cols({{68, "  1188775.74"}}),
                "",
                "",
                cols({{18, dashes(12)}, {31, dashes(12)}, {44, dashes(12)}, {57, dashes(12)}}),
                // $1,188,645.74 takes 13 columns of the 12.
                cols({{5, "SUB TOTAL :"}, {18, "     $130.00"}, {31, "       $0.00"}, {44, "       $0.00"},
                      {57, "  1188645.74"}}),
                "",
                "",
                cols({{67, dashes(14)}}),
                cols({{20, "TOTAL ACCOUNTS RECEIVABLE AGING  AMOUNT :"}, {67, " $1,188,775.74"}})};
  add_empty(want, 10);
  // The shares are of the total due: 130.00 of 1,188,775.74 is 0.0109%, printed as 0.01, and the
  // rest is 99.989%, printed as 99.99.
  add(want, {cols({{25, "ACCOUNTS  RECEIVABLE  AGING  SUMMARY"}}), cols({{25, dashes(36)}}), "",
             cols({{17, "TOTAL AMOUNT DUE :"}, {41, " $1,188,775.74"}, {65, "100%"}}), "",
             "                  AGING IN DAYS                  AMOUNT            %",
             "                  -------------                  ------            -",
             cols({{20, "0 -  30"}, {43, "     $130.00"}, {63, "  0.01"}, {69, "%"}}),
             cols({{19, "31 -  60"}, {43, "       $0.00"}, {63, "  0.00"}, {69, "%"}}),
             cols({{19, "61 -  90"}, {43, "       $0.00"}, {63, "  0.00"}, {69, "%"}}),
             cols({{19, "90 + days"}, {43, "  1188645.74"}, {63, " 99.99"}, {69, "%"}}),
             "", "", "", "\f"});
  expect_golden(disk_copy(ARREPORT, {}), want);
}

TEST_F(Figures, ThePayablesAgingPrintsItsTotalsWithoutSeparatorsWhereTheyDoNotFit) {
  CLEAR(VND);
  VND.CD = "V1";
  VND.NAME = "Vera Vendor";
  VND.PAYTERM = 30;
  ASSERT_EQ(files::VNDMST.add(), 0);
  // Both purchases are dated today with a payment term of 30 days, so they fall due in exactly 30
  // days. That is still the 21 - 30 column, and the last column stays at zero.
  for (const auto& [no, amount] : {std::pair{1, 600000.0}, std::pair{2, 588645.74}}) {
    CLEAR(PUR);
    PUR.PURNO = no;
    PUR.VNDCD = "V1";
    PUR.DT = now;
    PUR.PURAMT = amount;
    ASSERT_EQ(files::PURCHASE.add(), 0);
  }
  const std::string today_text = format_mmddyy(now);
  // The vendor's own total has no dollar sign, so 1,188,645.74 fits its 12 columns with
  // separators; the same sum in the sub total, which has the sign, does not fit and loses both.
  Lines want = {"",
                cols({{24, "ACCOUNTS PAYABLE"}, {41, "( CURRENT )"}, {53, "REPORT"}}),
                cols({{1, "DATE :"}, {8, today_text}, {68, "Page #:"}, {76, "  1"}}),
                "",
                dashes(80),
                "Vendor              |      PAYABLES  DUE  IN DAYS ( CURRENT )       | Vendor's",
                dashes(80),
                "Purchase#  Date     | 0 -  10  |   11 - 20 |   21 -  30|   30 + Days| Amount due",
                dashes(80),
                "",
                "",
                cols({{1, "*"}, {3, fit("Vera Vendor", 30)}}),
                // 600,000.00 takes 10 columns of the 9.
                cols({{1, "      1"}, {10, today_text}, {47, "600000.00"}, {60, fit("", 9)}}),
                cols({{1, "      2"}, {10, today_text}, {47, "588645.74"}, {60, fit("", 9)}}),
                cols({{68, "1,188,645.74"}}),
                "",
                "",
                cols({{18, dashes(12)}, {31, dashes(12)}, {44, dashes(12)}, {57, dashes(12)}}),
                cols({{5, "SUB TOTAL :"}, {18, "       $0.00"}, {31, "       $0.00"}, {44, "  1188645.74"},
                      {57, "       $0.00"}}),
                "",
                cols({{67, dashes(14)}}),
                cols({{20, "TOTAL ACCOUNTS PAYABLE"}, {43, "( CURRENT )"}, {56, "AMOUNT :"}, {67, " $1,188,645.74"}})};
  add_empty(want, 11);
  add(want, {cols({{25, "ACCOUNTS  PAYABLE ( CURRENT ) SUMMARY"}}), cols({{25, dashes(37)}}), "",
             cols({{17, "TOTAL AMOUNT DUE :"}, {41, " $1,188,645.74"}, {65, "100%"}}), "",
             "                  DUE ( CURRENT ) IN DAYS           AMOUNT          %",
             "                  -----------------------           ------          -",
             cols({{19, "  0 -  10"}, {45, "       $0.00"}, {63, "  0.00"}, {69, "%"}}),
             cols({{19, " 11 -  20"}, {45, "       $0.00"}, {63, "  0.00"}, {69, "%"}}),
             cols({{19, " 21 -  30"}, {45, "  1188645.74"}, {63, "100.00"}, {69, "%"}}),
             cols({{19, " 30 + days"}, {45, "       $0.00"}, {63, "  0.00"}, {69, "%"}}),
             "", "", "", "\f"});
  // The four ENTERs pass through the procedure's own windows without anything being typed in them.
  expect_golden(disk_copy(APREPORT, {ENTER, ENTER, ENTER, ENTER}), want);
}

TEST_F(Figures, TheReorderListPrintsHalfAMillionToReplenishWithoutItsSeparators) {
  company();
  // The cost to replenish is the order quantity times the recent cost: 1000 x 530.00 = 530000.00
  // and 10 x 104.33 = 1043.30, together 531043.30. No stock is set, so both items stand at 0
  // against a reorder level of 5 and are listed.
  for (const auto& [code, name, eoq, cost] : {std::tuple{"A1", "Anvil", 1000, 530.0}, std::tuple{"A2", "Axe", 10, 104.33}}) {
    CLEAR(ITM);
    ITM.CDGRP = code;
    ITM.DESC1 = name;
    ITM.UNIT = "EA";
    ITM.ROL = 5;
    ITM.EOQ = eoq;
    ITM.RECNTCOST = cost;
    ASSERT_EQ(files::ITMMST.add(), 0);
  }
  const std::string today_text = format_mmddyy(now);
  // The whole code is two characters long, so the two parts after it are blank. Unit, balance and
  // level are the same for both items and are fixed here.
  const auto row = [](const char* code, const char* name, const char* eoq, const char* cost, const char* replenish) {
    return cols({{1, code}, {3, "  "}, {5, fit("", 8)}, {14, fit(name, 19)}, {34, "EA"}, {39, "    0"},
                 {48, "    5"}, {55, eoq}, {62, cost}, {70, replenish}});
  };
  // The fallback is chosen figure by figure: in one column the first row loses its separators
  // while 1,043.30 keeps them. The box characters can be written as they look because lines_of()
  // has turned the copy into UTF-8, and no form feed ends this report.
  expect_golden(disk_copy(REORDERREP, {"A1", ENTER, "A2", ENTER}),
                {fit("Tillmora Test Shop", 30),
                 cols({{1, fit("Springfield", 15)}, {17, "IL"}, {20, fit("62701", 10)}}),
                 "",
                 cols({{24, "Reorder Level Report As On"}, {51, today_text}}),
                 dashes(80),
                 "Item                                 Balance  Reorder        Recent   Cost To",
                 "Code         Item Name          Unit Quantity Level  E.O.Q.  Cost   Replenish",
                 dashes(80),
                 "",
                 row("A1", "Anvil", " 1000", " 530.00", "530000.00"),  // 530,000.00 takes 10 of the 9
                 row("A2", "Axe", "   10", " 104.33", " 1,043.30"),
                 "",
                 cols({{69, "───────────"}}),
                 cols({{29, "Total Cost To Replenish"}, {70, "531043.30"}}),
                 cols({{69, "═══════════"}}),
                 "",
                 cols({{35, "┌───────────┐"}}),
                 cols({{35, "│ Page #:  1│"}}),
                 cols({{35, "└───────────┘"}})});
}

// A tax code with 11,000,000.00 of sales in one day: 10,000,000.00 of them taxable.
class BusyDay : public Figures {
 protected:
  void SetUp() override {
    Figures::SetUp();
    company();
    customer("C1", "Ann Buyer");
    add_tax_code("A", 10, "Adams");
    // At 10% the 6,600,000.00 holds 6,000,000.00 of sales and 600,000.00 of tax, and the
    // 4,400,000.00 below holds 4,000,000.00 and 400,000.00. Each amount alone fits 10 columns
    // without separators, so it is the sums that overflow; the tax total of 1000000.00 just fits.
    invoice({.no = 601, .date = day_number(2026, 12, 10), .amount = 6600000, .tax = "A"});
    invoice({.no = 602, .date = day_number(2026, 12, 10), .amount = 4400000, .tax = "A"});
  }
};

// Asterisks are the last resort, wanted where even the bare digits are too wide: 11000000.00 has
// 11 characters. The rows above and the 0.00 received still print, and the note follows the form
// feed on a line that must have its own line end.
TEST_F(BusyDay, TheInvoiceListStarsAGrandTotalItsDigitsCannotFitAndSaysSoOnItsLastLine) {
  expect_golden(disk_copy(INVLSTDT, {"12/10/26", ENTER, "12/10/26", ENTER}),
                {"",
                 fit("Tillmora Test Shop", 30),
                 cols({{1, fit("Springfield", 15)}, {17, "IL"}, {20, fit("62701", 10)}}),
                 "",
                 "",
                 cols({{25, "L I S T    O F    I N V O I C E S"}}),
                 cols({{27, "From :"}, {34, "12/10/26"}, {44, "To :"}, {49, "12/10/26"}}),
                 "",
                 dashes(80),
                 "| Invoice | D A T E |    C U S T O M E R     |   Invoice  |   Amount | Mode/   |",
                 "|   No#   |         |        N A M E         |   Amount   |    Paid  | Check # |",
                 dashes(80),
                 "",
                 cols({{2, "   601"}, {12, "12/10/26"}, {22, fit("Ann Buyer", 25)}, {48, "6600000.00"},
                       {60, "      0.00"}, {72, fit("", 6)}}),
                 cols({{2, "   602"}, {12, "12/10/26"}, {22, fit("Ann Buyer", 25)}, {48, "4400000.00"},
                       {60, "      0.00"}, {72, fit("", 6)}}),
                 "",
                 "",
                 "|-------------------------- T O T A L S    S U M M A R Y ----------------------|",
                 "",
                 cols({{25, "INVOICE AMOUNT     :"}, {50, "**********"}}),  // 11000000.00 in 10 columns
                 cols({{25, "AMOUNT RECEIVED    :"}, {50, "      0.00"}}),
                 "|" + dashes(78) + "|",
                 cols({{36, "Page #:"}, {44, "  1"}}),
                 "",
                 "\f" + kStarNote});
}

// The sales overflow in every row that repeats them, also after the returns of 0.00 are taken off,
// while the tax beside them prints in full. The keys differ from those of the invoice list: the
// first date has no ENTER after it here.
TEST_F(BusyDay, TheTaxReportStarsTaxableSalesTheirDigitsCannotFitAndSaysSoOnItsLastLine) {
  const std::string taxable = "**********";  // 10000000.00 in 10 columns
  expect_golden(disk_copy(TAXREP, {"12/10/26", "12/10/26", ENTER}),
                {"",
                 cols({{32, "T A X    R E P O R T"}}),
                 "",
                 cols({{26, "FROM :"}, {33, "12/10/26"}, {43, "TO :"}, {48, "12/10/26"}}),
                 dashes(79),
                 "|  Tax   |      C O U N T Y      |  Tax   |   T O T A L    |     T O T A L    |",
                 "|  Code  |        N A M E        |  Rate  | Taxable Sales  |     Tax Amount   |",
                 dashes(79),
                 "",
                 cols({{5, "A "}, {12, fit("Adams", 20)}, {35, "10.0000"}, {47, taxable}, {65, "1000000.00"}}),
                 cols({{12, "Less: Sales Return"}, {47, "      0.00"}, {65, "      0.00"}}),
                 cols({{47, "----------        ----------"}}),
                 cols({{12, "Difference"}, {47, taxable}, {65, "1000000.00"}}),
                 "",
                 "",
                 "|------------------------T O T A L S    S U M M A R Y--------------------------|",
                 "",
                 cols({{5, "GRAND TOTAL OF INVOICES         :"}, {47, taxable}, {65, "1000000.00"}}),
                 cols({{5, "GRAND TOTAL OF SALES RETURNS    :"}, {47, "      0.00"}, {65, "      0.00"}}),
                 cols({{5, "FINAL AMOUNT                    :"}, {47, taxable}, {65, "1000000.00"}}),
                 "|" + dashes(78) + "|",
                 "",
                 cols({{36, "Page #"}, {43, "  1"}}),
                 "",
                 "\f" + kStarNote});
}

}  // namespace
