// The business reports run from their windows with keys, printed straight to a port that a
// setting points at a file (or routed to a disk file), and the serial number history screen.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "files/dates.h"
#include "masters_fixture.h"
#include "reports/business.h"
#include "reports/report_prompts.h"
#include "reports/routing.h"
#include "scenario/reports_routing_fixture.h"
#include "screen/help.h"
#include "support/help_topics.h"
#include "support/rows.h"

using namespace tillmora;
using namespace tillmora::testing;

// ---- shared with reports_lists_test.cpp (one test program) ----
namespace tillmora::testing {

// The temporary stream is closed at the end of its statement, so PORTS.CFG is complete on disk
// before a report can read it. Both settings are needed: the "N" keeps the report off the screen
// route, and the LPT1 line turns the port into the file that printed() reads back.
void print_to_file() {
  std::ofstream("PORTS.CFG") << "LPT1 = printed.txt\n";
  PRINTTOSCREEN = "N";
}

// Binary mode keeps the CR LF pairs and form feeds as they were written, which printed_pages()
// needs to split on. If the file does not exist the result is an empty string, so a test that
// expects no output has to check for the file itself.
std::string printed() {
  std::ifstream in("printed.txt", std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The pages of what was printed (split at the form feeds), each as its lines without CR LF.
std::vector<std::vector<std::string>> printed_pages() {
  // Starts with one empty page and adds another at each form feed, so n form feeds give n + 1
  // pages. A report of one page that ends in a form feed therefore yields two entries, the last
  // one empty.
  std::vector<std::vector<std::string>> pages(1);
  const std::string all = printed();
  std::string line;
  for (std::size_t i = 0; i < all.size(); ++i) {
    // Only a CR LF moves text into a page, so the split counts on the last line before a form feed
    // having been ended by one; text still pending here would join the first line of the next
    // page.
    if (all[i] == '\f') {
      pages.emplace_back();
    } else if (all.compare(i, 2, "\r\n") == 0) {
      pages.back().push_back(line);
      line.clear();
      // Steps over the LF; the loop's own increment steps over the CR. A lone CR or LF does not
      // match the pair and stays in the line as an ordinary character.
      ++i;
    } else {
      line.push_back(all[i]);
    }
  }
  // Keeps a last line that has no CR LF, but adds nothing when the text ended cleanly, so the
  // entry after a final form feed stays empty.
  if (!line.empty()) pages.back().push_back(line);
  return pages;
}

// Joins the pages into one list for tests that care about the order of lines but not about where a
// page breaks. An empty page adds nothing.
std::vector<std::string> printed_lines() {
  std::vector<std::string> out;
  for (const auto& page : printed_pages()) out.insert(out.end(), page.begin(), page.end());
  return out;
}

// Pads on the left to an exact width, as the reports align numbers: right(6, "5") is five blanks
// and the digit. The text must not be longer than the width, because the subtraction is unsigned
// and would wrap to a huge count.
std::string right(int width, const std::string& text) {
  return std::string(static_cast<std::size_t>(width) - text.size(), ' ') + text;
}
// The counterpart for names and codes, padded on the right so that trailing blanks are compared
// too. The same limit holds: the text has to fit the width.
std::string left(int width, const std::string& text) {
  return text + std::string(static_cast<std::size_t>(width) - text.size(), ' ');
}

// Each wanted line is among the lines, after the one before it.
::testing::AssertionResult in_order(const std::vector<std::string>& lines, const std::vector<std::string>& want) {
  // One forward pass: the position never goes back, so extra printed lines between two wanted ones
  // are skipped, while a wanted line that was printed too early counts as missing. Lines must be
  // equal in full, blanks included.
  std::size_t at = 0;
  for (const std::string& w : want) {
    while (at < lines.size() && lines[at] != w) ++at;
    if (at == lines.size()) {
      // The failure carries everything that was printed, in brackets so that leading and trailing
      // blanks can be seen when columns are off by one.
      auto failure = ::testing::AssertionFailure() << "missing, or out of order: [" << w << "]\nprinted:\n";
      for (const std::string& l : lines) failure << "[" << l << "]\n";
      return failure;
    }
    // Moves past the matched line, so a line wanted twice must be printed twice. The tests that
    // list the same rule above and below a total rely on this.
    ++at;
  }
  return ::testing::AssertionSuccess();
}

// Counts lines that contain the text, not occurrences: two in one line count once. It is mostly
// used with 0 to show that a record outside the selection was left out.
int count_of(const std::vector<std::string>& lines, const std::string& text) {
  int n = 0;
  for (const std::string& l : lines)
    if (l.find(text) != std::string::npos) ++n;
  return n;
}

}  // namespace tillmora::testing

namespace {

// 12/10/26 (a constant: day_number() may not be ready while globals are initialised).
constexpr int kDay = 82527;

// CLEAR comes first because the record buffer is global and would otherwise carry fields over from
// the record added before. A failed ASSERT in this helper marks the test as failed but returns
// only from the helper, so the test body goes on. The other add_ helpers work the same way.
void add_customer(const char* code, const char* name) {
  CLEAR(CST);
  CST.CD = code;
  CST.NAME = name;
  ASSERT_EQ(files::CSTMST.add(), 0);
}

// Lets a test name just the fields it cares about; the rest describe an unpaid invoice of kDay for
// customer C1. Designated initialisers must follow the order of declaration, so moving a member
// here can stop the tests from compiling.
struct InvoiceData {
  int no = 0;
  int date = kDay;
  const char* customer = "C1";
  double amount = 0, deposit = 0, paid = 0;
  const char* cheque = "";
  const char* tax = "";
  double shipping = 0;
  const char* terms = "";
  const char* order = "";
};
void add_invoice(const InvoiceData& d) {
  CLEAR(INV);
  INV.INVNO = d.no;
  INV.DATE = d.date;
  INV.CSTCD = d.customer;
  INV.INVAMT = d.amount;
  INV.DEPOSIT = d.deposit;
  INV.AMTPAID = d.paid;
  INV.CHQNO = d.cheque;
  INV.TAXCD = d.tax;
  INV.SHIPHAND = d.shipping;
  INV.TERMS = d.terms;
  INV.CSTPURNO = d.order;
  ASSERT_EQ(files::INVOICE.add(), 0);
}

// The receipt has a customer code of its own, separate from the one on its invoice. Neither the
// invoice nor a match between the two codes is checked here, which lets tests add receipts for
// invoices that do not exist.
void add_receipt(int no, int date, int invoice, double amount, const char* mode, const char* cheque = "",
                 const char* customer = "C1") {
  CLEAR(REC);
  REC.RECDNO = no;
  REC.DT = date;
  REC.INVNO = invoice;
  REC.AMTRECD = amount;
  REC.CHK_CASH = mode;
  REC.CHQNO = cheque;
  REC.CSTCD = customer;
  ASSERT_EQ(files::RECD.add(), 0);
}

// Leaves the added record in INI. The serial history set-up depends on that: it fills in the
// serial number afterwards and rewrites the record.
void add_line(int invoice, const char* item, double qty, double rate, double discount = 0) {
  CLEAR(INI);
  INI.INVNO = invoice;
  INI.ITMCDGRP = item;
  INI.QTY = qty;
  INI.RATE = rate;
  INI.DISC = discount;
  ASSERT_EQ(files::INVITM.add(), 0);
}

void add_tax(const char* code, const char* county, double rate) {
  CLEAR(TAX);
  TAX.CD = code;
  TAX.COUNTYNM = county;
  TAX.TAXRATE = rate;
  ASSERT_EQ(files::TAXMST.add(), 0);
}

// The invoice number is made up from the return number, 9001 for return 1, and matches no invoice
// these tests add. The tax report tests thus work with returns whose invoice is not on file.
void add_return(int no, int date, const char* tax, double amount) {
  CLEAR(SRE);
  SRE.SRNO = no;
  SRE.DT = date;
  SRE.TAXCD = tax;
  SRE.INVNO = 9000 + no;
  SRE.SREAMT = amount;
  ASSERT_EQ(files::SRETURN.add(), 0);
}

// Returns a temporary string. Passing its c_str() inside a run(...) call is fine because the
// temporary lives until that whole call has ended; a pointer kept beyond the statement would
// dangle.
std::string date_text(int day) { return format_mmddyy(day); }

// Gives each test of the windows a port that prints to a file and three customers, C1 to C3, in
// the order of their codes. The range tests count on that order, for example when C3 must fall
// after an end of C2.
class BusinessReports : public ProcedureTest {
 protected:
  void SetUp() override {
    ProcedureTest::SetUp();
    print_to_file();
    add_customer("C1", "Ann Buyer");
    add_customer("C2", "Bob Shop");
    add_customer("C3", "Cy Trader");
  }
};

// ---- the daily report ----

TEST_F(BusinessReports, TheDailyReportListsEachReceiptOfTheDaysInvoicesAndTotalsTheDaysReceiptsByMode) {
  // The two lists select differently. The first takes invoices dated kDay with all their receipts,
  // so it totals 100 + 40 = 140 invoiced and 20 + 50 + 30 = 100 received. The second takes
  // receipts dated kDay whatever their invoice's date: cash 20 + 20 = 40, checks 50, cards 0, and
  // 95 in all.
  add_invoice({.no = 101, .customer = "C1", .amount = 100, .deposit = 20, .paid = 100});
  add_receipt(1, kDay, 101, 20, "C");
  // Nine characters on purpose: the column has room for six, so both lists must show 123456.
  add_receipt(2, kDay, 101, 50, "K", "123456789");
  add_receipt(3, kDay + 2, 101, 30, "G");  // paid later: still one of the invoice's rows
  // An invoice without receipts still gets one row, with 0.00 received, and its own cheque field
  // fills the mode column.
  add_invoice({.no = 102, .customer = "C2", .amount = 40, .cheque = "HOLD"});
  // Dated the day before, so it stays out of the invoice list, yet its two receipts of kDay belong
  // in the money list. There the date column shows the invoice's date, 12/09/26, not the
  // receipt's.
  add_invoice({.no = 103, .date = kDay - 1, .customer = "C3", .amount = 25, .paid = 25});
  add_receipt(4, kDay, 103, 20, "C", "", "C3");
  // The 5.00 appears in no mode total but does count in the money received: 40 + 50 + 0 + 5 = 95.
  add_receipt(5, kDay, 103, 5, "X", "", "C3");  // a mode of no total of its own
  add_invoice({.no = 104, .date = kDay + 1, .amount = 99});
  run(DAILYREP, {date_text(kDay).c_str(), ENTER});

  const auto lines = printed_lines();
  // Builds the expected row from pairs of a column, counted from 1, and a text. The number takes
  // columns 1 to 6 and the date starts at column 8.
  auto invoice_row = [](const char* no, const char* name, const char* amount, const char* deposit,
                        const char* received, const char* mode) {
    return cols({{1, right(6, no)}, {8, "12/10/26"}, {17, left(25, name)}, {43, right(10, amount)},
                 {53, right(10, deposit)}, {64, right(10, received)}, {75, left(6, mode)}});
  };
  auto receipt_row = [](const char* no, const char* invoice, const char* date, const char* name, const char* amount,
                        const char* received, const char* cheque) {
    return cols({{1, right(7, no)}, {10, right(6, invoice)}, {17, date}, {26, left(25, name)},
                 {51, right(10, amount)}, {63, right(10, received)}, {75, left(6, cheque)}});
  };
  EXPECT_TRUE(in_order(
      lines,
      {cols({{30, "D A I L Y    R E P O R T"}}),
       cols({{24, "List Of Invoices for the ["}, {51, "12/10/26"}, {60, "]"}}),
       dashes(79),
       cols({{5, "Invoice    |                         | Invoice |    Amount Paid     | Mode /"}}),
       "Number | Date  |     Customer  Name      | Amount  | Deposit | Received | Check#",
       dashes(79),
       invoice_row("101", "Ann Buyer", "100.00", "20.00", "20.00", "CASH"),
       invoice_row("101", "Ann Buyer", "100.00", "20.00", "50.00", "123456"),
       invoice_row("101", "Ann Buyer", "100.00", "20.00", "30.00", "CHARGE"),
       invoice_row("102", "Bob Shop", "40.00", "0.00", "0.00", "HOLD"),
       cols({{25, "I N V O I C E S'      T O T A L S"}}),
       cols({{25, "Invoice Amount     :"}, {47, right(11, "$140.00")}}),
       cols({{25, "Invoice Deposits   :"}, {47, right(11, "$20.00")}}),
       cols({{25, "Amount  Received   :"}, {47, right(11, "$100.00")}}),
       cols({{20, "List Of Monies Received for the ["}, {54, "12/10/26"}, {63, "]"}}),
       dashes(80),
       "Receipt# Invoice# Date   Customer Name              Inv.Amt. Amt.Received Check#",
       "-------- -------- ----   -------------              -------- ------------ ------",
       // By mode: cash, then checks, then the others.
       receipt_row("1", "101", "12/10/26", "Ann Buyer", "100.00", "20.00", ""),
       receipt_row("4", "103", "12/09/26", "Cy Trader", "25.00", "20.00", ""),
       receipt_row("2", "101", "12/10/26", "Ann Buyer", "100.00", "50.00", "123456"),
       receipt_row("5", "103", "12/09/26", "Cy Trader", "25.00", "5.00", ""),
       cols({{23, "R E C E I P T S '       T O T A L S"}}),
       cols({{30, "Cash          :"}, {47, right(11, "$40.00")}}),
       cols({{30, "Checks        :"}, {47, right(11, "$50.00")}}),
       cols({{30, "Charge Cards  :"}, {47, right(11, "$0.00")}}),
       cols({{47, dashes(11)}}),
       cols({{23, "Total monies received:"}, {46, right(12, "$95.00")}}),
       cols({{36, "Page #:"}, {44, "  1"}})}));
  // Looks at the first seven columns only, where the invoice list has its number. 103 is allowed
  // elsewhere, since the money list shows it in a later column as the invoice of receipts 4 and 5.
  for (const std::string& l : lines) {
    EXPECT_NE(l.substr(0, 7), "   103 ") << "an invoice of another day is not in the invoice list";
    EXPECT_NE(l.substr(0, 7), "   104 ");
  }
  EXPECT_EQ(printed_pages().size(), 2u) << "one page and its form feed";
}

TEST_F(BusinessReports, ADayWithoutInvoicesStillPrintsBothListsWithTheDaysReceipts) {
  // The invoice is three days older than the report, so the amount received under the invoice
  // totals is 0.00 while the same 60.00 shows up among the day's receipts. The two totals answer
  // different questions and need not agree.
  add_invoice({.no = 7, .date = kDay - 3, .customer = "C2", .amount = 60, .paid = 60});
  add_receipt(9, kDay, 7, 60, "C", "", "C2");
  run(DAILYREP, {date_text(kDay).c_str(), ENTER});
  const auto lines = printed_lines();
  EXPECT_TRUE(in_order(lines, {cols({{25, "Invoice Amount     :"}, {47, right(11, "$0.00")}}),
                               cols({{25, "Amount  Received   :"}, {47, right(11, "$0.00")}}),
                               cols({{1, right(7, "9")}, {10, right(6, "7")}, {17, "12/07/26"}, {26, left(25, "Bob Shop")},
                                     {51, right(10, "60.00")}, {63, right(10, "60.00")}, {75, left(6, "")}}),
                               cols({{30, "Cash          :"}, {47, right(11, "$60.00")}}),
                               cols({{23, "Total monies received:"}, {46, right(12, "$60.00")}})}));
}

TEST_F(BusinessReports, AReceiptWhoseInvoiceIsGoneShowsTheInvoiceNumberAndCustomerItNames) {
  // No invoice 555 is added. The row must still print, with a blank invoice date and an amount of
  // 0.00, and take the name from the receipt's own customer code.
  add_receipt(3, kDay, 555, 12.5, "C", "", "C3");
  run(DAILYREP, {date_text(kDay).c_str(), ENTER});
  EXPECT_TRUE(in_order(printed_lines(), {cols({{1, right(7, "3")}, {10, right(6, "555")}, {17, "        "},
                                               {26, left(25, "Cy Trader")}, {51, right(10, "0.00")},
                                               {63, right(10, "12.50")}, {75, left(6, "")}})}));
}

// The invoice list's heading comes back at the top of every page it runs onto; the totals that
// would start low on a page start a new one.
struct DailyPaging {
  // Also the number of rows, because each invoice is added without receipts and so prints exactly
  // one.
  int invoices;
  std::size_t totals_page;  // the page the invoice totals are on (from 0)
};
class DailyReportPages : public BusinessReports, public ::testing::WithParamInterface<DailyPaging> {};

TEST_P(DailyReportPages, RepeatTheHeadingAndKeepTheTotalsTogether) {
  // Page 1 holds 46 rows. With 60 invoices 14 are left for page 2, and the totals fit below them;
  // with 86 invoices 40 are left, and the totals move to page 3.
  for (int i = 1; i <= GetParam().invoices; ++i) add_invoice({.no = i, .amount = 1});
  run(DAILYREP, {date_text(kDay).c_str(), ENTER});
  const auto pages = printed_pages();
  const std::string heading = cols({{24, "List Of Invoices for the ["}, {51, "12/10/26"}, {60, "]"}});
  // The form feed at the end leaves an empty last entry, so more than two entries means at least
  // two printed pages. It is an ASSERT because the lines below index into the first two.
  ASSERT_GT(pages.size(), 2u);
  // Page 1: the header (6 lines), the heading (6) and 46 invoice rows fill the 52 lines.
  EXPECT_EQ(pages[0][6], heading);
  // Counting from 0, the rows start at index 6 + 6 = 12, and the 46th is at 12 + 45 = 57. The page
  // number follows at index 59.
  EXPECT_EQ(pages[0][12].substr(0, 6), right(6, "1"));
  EXPECT_EQ(pages[0][57].substr(0, 6), right(6, "46"));
  EXPECT_EQ(pages[0][59], cols({{36, "Page #:"}, {44, "  1"}}));
  EXPECT_EQ(pages[1][1], cols({{30, "D A I L Y    R E P O R T"}}));
  EXPECT_EQ(pages[1][6], heading);
  // The numbering goes straight on from 46, so no invoice is lost or printed twice at the page
  // break.
  EXPECT_EQ(pages[1][12].substr(0, 6), right(6, "47"));
  const std::string totals = cols({{25, "I N V O I C E S'      T O T A L S"}});
  // Every page is checked, the empty last one included, so the title must appear exactly once. The
  // check after the loop then ties the first amount to the same page, which shows that the block
  // was not split.
  for (std::size_t p = 0; p < pages.size(); ++p)
    EXPECT_EQ(count_of(pages[p], totals), p == GetParam().totals_page ? 1 : 0) << "page " << p + 1;
  EXPECT_EQ(count_of(pages[GetParam().totals_page], "Invoice Amount     :"), 1);
}

INSTANTIATE_TEST_SUITE_P(Invoices, DailyReportPages,
                         ::testing::Values(DailyPaging{60, 1},    // the totals follow the rows
                                           DailyPaging{86, 2}));  // the rows end low: a new page

// The date field opens on yesterday and the print state shows OFF because the fixture set
// PRINTTOSCREEN to "N". Leaving must not even create the output file; an empty one would fail the
// test too.
TEST_F(BusinessReports, EscOnTheDateWindowLeavesWithoutAReport) {
  run(DAILYREP, {[] {
                   EXPECT_EQ(at(12, 22, 29), "Enter Date for daily report :");
                   EXPECT_EQ(at(12, 51, 8), date_text(today() - 1)) << "yesterday";
                   EXPECT_EQ(at(24, 52, 3), "OFF");
                 },
                 ESC});
  EXPECT_FALSE(std::filesystem::exists("printed.txt"));
}

// ---- the invoice lists ----

TEST_F(BusinessReports, InvoicesByNumberListTheLinesOfTheRangeWithTaxAndGrandTotals) {
  // Invoice 5 adds up: lines of 2 x 20 + 1 x 60 = 100, tax of 10 percent = 10, shipping 5.50, so
  // 115.50. The range 5 to 8 also holds an invoice without lines and lines without an invoice, to
  // fix what each of them prints.
  add_tax("T1", "North", 10);
  add_invoice({.no = 5, .customer = "C1", .amount = 115.5, .tax = "T1", .shipping = 5.5});
  add_line(5, "IT1", 2, 20);
  add_line(5, "IT2", 1, 60);
  add_invoice({.no = 6, .customer = "C2", .amount = 50});  // no lines: left out
  add_line(8, "IT1", 1, 10);                              // no header: blank date and customer
  // Has both a header and a line, so being past the end of the range is the one reason for it to
  // be left out.
  add_invoice({.no = 9, .amount = 10});
  add_line(9, "IT1", 1, 10);
  // IT1 alone gets an item record. IT2 has none, and its line must still be listed, with a blank
  // name.
  CLEAR(ITM);
  ITM.CDGRP = "IT1";
  ITM.DESC1 = "First Item";
  ASSERT_EQ(files::ITMMST.add(), 0);
  run(INVLSTNO, {[] { EXPECT_EQ(at(13, 36, 6), "0     "); }, "5", ENTER, "8", ENTER});

  const auto lines = printed_lines();
  const std::string line_heads = "|-----Item Code ----|---- Item Name -----|- Quantity -|--Rate--|----Ext. Amt---|";
  // Expected block below the lines of one invoice. The sums are nine wide from column 68 and the
  // invoice amount ten wide from column 67, so all of them end in column 76.
  auto totals = [](const char* sub, const char* rate, const char* tax, const char* ship, const char* amount) {
    return std::vector<std::string>{
        cols({{67, dashes(10)}}),
        cols({{39, "Sub Totals              :"}, {68, right(9, sub)}}),
        cols({{39, "Add Tax @"}, {49, right(7, rate)}, {56, "%      :"}, {68, right(9, tax)}}),
        cols({{39, "Add Shipping & Handling :"}, {68, right(9, ship)}}),
        cols({{67, dashes(10)}}),
        cols({{39, "Invoice Amount          :"}, {67, right(10, amount)}}),
        cols({{67, std::string(10, '=')}})};
  };
  std::vector<std::string> want{
      cols({{28, "L I S T   O F   I N V O I C E S"}}),
      cols({{30, "FROM :"}, {37, right(6, "5")}, {45, "TO :"}, {50, right(6, "8")}}),
      "|  Invoice No  |   Date   |    Cust Code   |            Customer Name          |",
      cols({{5, right(6, "5")}, {18, "12/10/26"}, {32, left(6, "C1")}, {48, left(30, "Ann Buyer")}}),
      line_heads,
      cols({{1, left(20, "IT1")}, {22, left(20, "First Item")}, {45, right(8, "2.00")}, {56, right(8, "20.000")},
            {67, right(10, "40.00")}}),
      cols({{1, left(20, "IT2")}, {22, left(20, "")}, {45, right(8, "1.00")}, {56, right(8, "60.000")},
            {67, right(10, "60.00")}})};
  for (const auto& l : totals("100.00", "10.0000", "10.00", "5.50", "115.50")) want.push_back(l);
  want.push_back(cols({{5, right(6, "8")}, {18, "        "}, {32, left(6, "")}, {48, left(30, "")}}));
  want.push_back(line_heads);
  // Without a header there is no tax code, shipping or amount to take, so those print as zero
  // while the subtotal still comes from the line. The invoice amount is the header's, not the sum
  // of the lines, hence 0.00 under a subtotal of 10.00.
  for (const auto& l : totals("10.00", "0.0000", "0.00", "0.00", "0.00")) want.push_back(l);
  // The box runs from column 23 to column 59: one edge byte, 35 of these and another edge byte
  // make 37. The side bytes of the rows in between are expected in the same two columns.
  const std::string across(35, '\xCD');
  want.push_back(cols({{23, "\xC9" + across + "\xBB"}}));
  want.push_back(cols({{23, "\xBA"}, {36, "T O T A L S"}, {59, "\xBA"}}));
  want.push_back(cols({{23, "\xC7" + std::string(35, '\xC4') + "\xB6"}}));
  // The grand totals equal those of invoice 5 alone, since the lines of number 8 bring no tax,
  // shipping or invoice amount. There is no total of the subtotals in this box.
  want.push_back(cols({{23, "\xBA Tax                  :"}, {49, right(9, "10.00")}, {59, "\xBA"}}));
  want.push_back(cols({{23, "\xBA Shipping & Handling  :"}, {49, right(9, "5.50")}, {59, "\xBA"}}));
  want.push_back(cols({{23, "\xBA Invoice Amount       :"}, {48, right(10, "115.50")}, {59, "\xBA"}}));
  want.push_back(cols({{23, "\xC8" + across + "\xBC"}}));
  EXPECT_TRUE(in_order(lines, want));
  EXPECT_EQ(count_of(lines, "Bob Shop"), 0);
  EXPECT_EQ(count_of(lines, line_heads), 2) << "invoices 6 and 9 are not listed";
}

TEST_F(BusinessReports, ALineWithADiscountListsItsDiscountedAmount) {
  // The discount is a percentage of the line: 2 x 25 = 50, less 10 percent, gives 45.00. The
  // subtotal is built from the discounted amount, while the rate column keeps the full 25.000.
  add_invoice({.no = 5, .amount = 45});
  add_line(5, "IT1", 2, 25, 10);
  run(INVLSTNO, {"5", ENTER, "5", ENTER});
  EXPECT_TRUE(in_order(printed_lines(), {cols({{1, left(20, "IT1")}, {22, left(20, "")}, {45, right(8, "2.00")},
                                               {56, right(8, "25.000")}, {67, right(10, "45.00")}}),
                                         cols({{39, "Sub Totals              :"}, {68, right(9, "45.00")}})}));
}

// The range windows refuse an end below the start with two beeps and the cursor on the start.
struct RangeWindow {
  // Becomes the last part of the test's name, so it has to be unique in the list and consist of
  // letters, digits or underscores.
  const char* name;
  void (*procedure)();
  // Typed into the start field and followed by Enter; the end is entered the same way. In each
  // case below the end is lower, which makes the window refuse it.
  const char* from;
  const char* to;
  int start_row, start_col;  // the start field on the screen
};
class RangeWindows : public BusinessReports, public ::testing::WithParamInterface<RangeWindow> {};

TEST_P(RangeWindows, RefuseAnEndBelowTheStart) {
  const RangeWindow& w = GetParam();
  int beeps = 0;
  // The count is read as the first step inside the run, so beeps from before that point do not
  // matter. Both lambdas hold a reference to the local variable, which outlives the run.
  run(w.procedure, {[&] { beeps = screen::beep_count(); }, w.from, ENTER, w.to, ENTER, [&] {
                      EXPECT_EQ(screen::beep_count(), beeps + 2);
                      EXPECT_EQ(screen::cursor().row, w.start_row);
                      EXPECT_EQ(screen::cursor().col, w.start_col);
                    },
                    ESC});
  // The refusal must leave the window open with nothing printed; the Esc above then closes it
  // without a report.
  EXPECT_FALSE(std::filesystem::exists("printed.txt"));
}

INSTANTIATE_TEST_SUITE_P(
    Reports, RangeWindows,
    ::testing::Values(RangeWindow{"INVLSTNO", INVLSTNO, "8", "5", 13, 36},
                      RangeWindow{"INVLSTCD", INVLSTCD, "C2    ", "C1    ", 13, 34},
                      RangeWindow{"INVLSTDT", INVLSTDT, "12/10/26", "12/09/26", 13, 32},
                      // Eight characters complete the tax report's start by themselves: six digits do not.
                      RangeWindow{"TAXREP", TAXREP, "121026", "12/09/26", 12, 34},
                      RangeWindow{"RECDRPT", RECDRPT, "12/10/26", "12/09/26", 13, 33}),
    [](const auto& info) { return std::string(info.param.name); });

// A selection that holds nothing still prints the headings and totals of 0.
struct EmptySelection {
  // Serves as the test's name as well, under the same limits as the name in RangeWindow.
  const char* name;
  void (*procedure)();
  const char* from;
  const char* to;
  std::vector<std::string> lines;  // among what is printed, in this order
};
class EmptySelections : public BusinessReports, public ::testing::WithParamInterface<EmptySelection> {};

TEST_P(EmptySelections, PrintTheHeadingsAndZeroTotals) {
  // One invoice that each selection has to miss: number 500 is above 99, customer C9 is above C3,
  // and the date, 100 days after kDay, is past the end of December. With it on file, zero totals
  // show that the range was applied and not merely that the files were empty.
  add_invoice({.no = 500, .date = kDay + 100, .customer = "C9", .amount = 10, .tax = "T"});
  // The code has a rate but no sales in the range, so the tax report is expected to reach its
  // totals with zeros.
  add_tax("T", "Tee", 5);
  run(GetParam().procedure, {GetParam().from, ENTER, GetParam().to, ENTER});
  EXPECT_TRUE(in_order(printed_lines(), GetParam().lines));
}

// The lists name selected lines only; in_order() allows others between them. The tax report's page
// line differs from the others: it has no colon and its number starts one column earlier.
INSTANTIATE_TEST_SUITE_P(
    Reports, EmptySelections,
    ::testing::Values(
        EmptySelection{"INVLSTNO", INVLSTNO, "1", "99",
                       {"|  Invoice No  |   Date   |    Cust Code   |            Customer Name          |",
                        cols({{23, "\xBA Tax                  :"}, {49, right(9, "0.00")}, {59, "\xBA"}}),
                        cols({{23, "\xBA Invoice Amount       :"}, {48, right(10, "0.00")}, {59, "\xBA"}}),
                        cols({{36, "Page #:"}, {44, "  1"}})}},
        EmptySelection{"INVLSTCD", INVLSTCD, "C1    ", "C3    ",
                       {cols({{23, "CUSTOMER-WISE  LIST  OF  INVOICES"}}),
                        cols({{28, "TOTALS OF ALL THE INVOICES  :"}, {60, right(7, "0.00")}, {70, right(11, "0.00")}}),
                        cols({{36, "Page #:"}, {44, "  1"}})}},
        EmptySelection{"INVLSTDT", INVLSTDT, "12/01/26", "12/31/26",
                       {cols({{25, "INVOICE AMOUNT     :"}, {50, right(10, "0.00")}}),
                        cols({{25, "AMOUNT RECEIVED    :"}, {50, right(10, "0.00")}}),
                        cols({{36, "Page #:"}, {44, "  1"}})}},
        EmptySelection{"TAXREP", TAXREP, "120126", "12/31/26",
                       {cols({{5, "GRAND TOTAL OF INVOICES         :"}, {47, right(10, "0.00")}, {65, right(10, "0.00")}}),
                        cols({{5, "FINAL AMOUNT                    :"}, {47, right(10, "0.00")}, {65, right(10, "0.00")}}),
                        cols({{36, "Page #"}, {43, "  1"}})}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(BusinessReports, InvoicesByCustomerAreGroupedWithTotalsAndAnUnknownCodeOffersTheCustomers) {
  // C1 comes to 5.00 shipping and 100 + 50 = 150.00, C2 to 1.25 and 20.00, and both together to
  // 6.25 and 170.00. Invoice 14 belongs to C3, past the end of the range; its 999 would stand out
  // in the final total.
  add_invoice({.no = 11, .customer = "C1", .amount = 100, .shipping = 5, .terms = "Net 30", .order = "PO-1"});
  add_invoice({.no = 12, .date = kDay + 1, .customer = "C1", .amount = 50});
  add_invoice({.no = 13, .customer = "C2", .amount = 20, .shipping = 1.25});
  add_invoice({.no = 14, .customer = "C3", .amount = 999});
  // No customer has the code "B", so Enter opens the customer list instead of moving on. Choosing
  // there must put the code into the start field, close the list and leave REQUEST at 0.
  run(INVLSTCD, {"B     ", ENTER, [] { EXPECT_TRUE(on_screen("C U S T O M E R   L I S T")); },
                 ENTER,  // chooses the customer the list opened at, the first after "B"
                 [] {
                   EXPECT_FALSE(on_screen("C U S T O M E R   L I S T"));
                   EXPECT_EQ(at(13, 34, 6), "C1    ");
                   EXPECT_EQ(REQUEST, 0);
                 },
                 "C2    ", ENTER});  // six characters: the window keeps what was typed last time
  const auto lines = printed_lines();
  // Printed above and below each customer's totals and again around the final ones. Each mention
  // in the wanted list needs a printed line of its own.
  const std::string rule = cols({{60, "-------   -----------"}});
  EXPECT_TRUE(in_order(
      lines,
      {cols({{23, "CUSTOMER-WISE  LIST  OF  INVOICES"}}),
       "| Invoice| Date  |   P U R C H A S E  |   T E R M S    |  Shipping   | Invoice |",
       "| Number |       |    Order  Number   |                |  Handling   | Amount  |",
       cols({{1, "Cust Code & Customer Name:"}, {28, left(6, "C1")}, {37, left(30, "Ann Buyer")}}),
       cols({{2, right(6, "11")}, {10, "12/10/26"}, {19, left(20, "PO-1")}, {40, left(15, "Net 30")},
             {60, right(7, "5.00")}, {70, right(10, "100.00")}}),
       cols({{2, right(6, "12")}, {10, "12/11/26"}, {19, left(20, "")}, {40, left(15, "")},
             {60, right(7, "0.00")}, {70, right(10, "50.00")}}),
       rule, cols({{43, "T O T A L S  :"}, {60, right(7, "5.00")}, {70, right(11, "150.00")}}), rule,
       cols({{1, "Cust Code & Customer Name:"}, {28, left(6, "C2")}, {37, left(30, "Bob Shop")}}),
       rule, cols({{43, "T O T A L S  :"}, {60, right(7, "1.25")}, {70, right(11, "20.00")}}), rule,
       rule, cols({{28, "TOTALS OF ALL THE INVOICES  :"}, {60, right(7, "6.25")}, {70, right(11, "170.00")}}), rule}));
  EXPECT_EQ(count_of(lines, "Cy Trader"), 0);
}

TEST_F(BusinessReports, ACustomerCodeLeftWithoutAChoiceKeepsTheCursorOnIt) {
  // The first Esc closes only the customer list. The window is still there with the unknown code
  // in its field, and it takes the second Esc to leave it.
  run(INVLSTCD, {"ZZ    ", ENTER, ESC, [] {
                   EXPECT_EQ(screen::cursor().row, 13);
                   EXPECT_EQ(screen::cursor().col, 34);
                   EXPECT_EQ(at(13, 34, 6), "ZZ    ");
                 },
                 ESC});
  EXPECT_FALSE(std::filesystem::exists("printed.txt"));
}

TEST_F(BusinessReports, InvoicesByDateShowTheReceiptsOfTheRangeOnly) {
  // Two receipts in the range give two rows that both show 80.00, but the summary counts the
  // invoice once: 80 + 40 = 120. Received is 30 + 50 = 80.
  add_invoice({.no = 21, .customer = "C1", .amount = 80, .paid = 80});
  add_receipt(1, kDay, 21, 30, "K", "CHK777");
  add_receipt(2, kDay + 1, 21, 50, "C");
  add_invoice({.no = 22, .date = kDay + 1, .customer = "C2", .amount = 40, .paid = 40});
  // The daily report lists the later receipts of its invoices; this list does not. The invoice is
  // marked as fully paid, but its row shows 0.00 and a blank mode, because receipts are taken from
  // the range only.
  add_receipt(3, kDay + 5, 22, 40, "G");  // after the range: the invoice shows once, unpaid
  // Dated one day past the end of the range, so neither its row nor its 7.00 may appear.
  add_invoice({.no = 23, .date = kDay + 2, .customer = "C3", .amount = 7});
  run(INVLSTDT, {[] { EXPECT_EQ(at(13, 32, 8), date_text(today() - 1)); }, date_text(kDay).c_str(), ENTER,
                 date_text(kDay + 1).c_str(), ENTER});
  const auto lines = printed_lines();
  auto row = [](const char* no, const char* date, const char* name, const char* amount, const char* paid,
                const char* mode) {
    return cols({{2, right(6, no)}, {12, date}, {22, left(25, name)}, {48, right(10, amount)}, {60, right(10, paid)},
                 {72, left(6, mode)}});
  };
  EXPECT_TRUE(in_order(
      lines, {cols({{25, "L I S T    O F    I N V O I C E S"}}),
              cols({{27, "From :"}, {34, "12/10/26"}, {44, "To :"}, {49, "12/11/26"}}),
              "| Invoice | D A T E |    C U S T O M E R     |   Invoice  |   Amount | Mode/   |",
              "|   No#   |         |        N A M E         |   Amount   |    Paid  | Check # |",
              row("21", "12/10/26", "Ann Buyer", "80.00", "30.00", "CHK777"),
              row("21", "12/10/26", "Ann Buyer", "80.00", "50.00", "CASH"),
              row("22", "12/11/26", "Bob Shop", "40.00", "0.00", ""),
              "|-------------------------- T O T A L S    S U M M A R Y ----------------------|",
              cols({{25, "INVOICE AMOUNT     :"}, {50, right(10, "120.00")}}),
              cols({{25, "AMOUNT RECEIVED    :"}, {50, right(10, "80.00")}}),
              "|" + dashes(78) + "|",
              cols({{36, "Page #:"}, {44, "  1"}})}));
  EXPECT_EQ(count_of(lines, "Cy Trader"), 0);
  // One line for the invoice, which shows that the receipt left out did not add a second row.
  EXPECT_EQ(count_of(lines, "Bob Shop"), 1);
}

TEST_F(BusinessReports, TheInvoiceListMenuRunsEachListAndStaysOpen) {
  add_invoice({.no = 5, .amount = 10});
  add_line(5, "IT1", 1, 10);
  // The opposite of what the fixture set, so that Alt+P in the menu has to turn it back to "N".
  // The report then goes to the port's file, which the test reads at the end.
  PRINTTOSCREEN = "Y";
  run(INVLSTMNU, {[] {
                    EXPECT_EQ(at(9, 32, 16), "Print Invoice By");
                    EXPECT_EQ(at(11, 33, 15), "Invoice Numbers");
                    EXPECT_EQ(at(15, 38, 5), "Dates");
                    EXPECT_EQ(screen::attr_at(9, 32), 0x5F);
                  },
                  HOME,  // the menu keeps its highlight between openings
                  ALT_P,
                  [] {
                    EXPECT_EQ(PRINTTOSCREEN, "N");
                    EXPECT_EQ(at(24, 52, 3), "OFF");
                  },
                  ENTER, "5", ENTER, "5", ENTER,
                  [] {
                    // Checked after the first list has printed: its range window is gone and the
                    // menu is back, ready for the next choice. Two Esc keys follow later, one for
                    // the customer window and one for the menu.
                    EXPECT_TRUE(on_screen("Print Invoice By")) << "the menu stays open";
                    EXPECT_FALSE(on_screen("Give Starting Invoice No:"));
                  },
                  DOWN, ENTER, [] { EXPECT_TRUE(on_screen("Give Starting Customer Code")); }, ESC, ESC});
  EXPECT_NE(printed().find("L I S T   O F   I N V O I C E S"), std::string::npos);
  EXPECT_FALSE(on_screen("Print Invoice By"));
}

// ---- the sales tax report ----

TEST_F(BusinessReports, TheTaxReportTakesTheTaxOutOfSalesAndReturnsPerTaxCode) {
  // The amounts include the tax. At 10 percent, 110 splits into 100 + 10 and 220 into 200 + 20,
  // which gives 300.00 and 30.00; the return of 55 splits into 50 + 5, leaving 250.00 and 25.00.
  add_tax("A", "Adams", 10);
  add_tax("B", "Brown", 5);
  add_tax("C", "Clark", 8);
  add_invoice({.no = 1, .date = kDay, .amount = 110, .tax = "A"});
  add_invoice({.no = 2, .date = kDay + 3, .amount = 220, .tax = "A"});
  add_invoice({.no = 3, .date = kDay + 30, .amount = 500, .tax = "A"});  // after the range
  add_invoice({.no = 4, .date = kDay - 30, .amount = 108, .tax = "C"});  // before the range
  add_return(1, kDay + 1, "A", 55);
  // At 5 percent this would be 20.00 plus 1.00 of tax. The grand total of returns stays at 50.00,
  // so a code without sales is missing from the totals as well as from the rows.
  add_return(2, kDay + 1, "B", 21);  // returns without sales: the code is left out
  // No Enter after the start date: its eight characters complete the field, and an extra key would
  // act on the end field instead.
  run(TAXREP, {"12/01/26", "12/31/26", ENTER});
  const auto lines = printed_lines();
  EXPECT_TRUE(in_order(
      lines,
      {cols({{32, "T A X    R E P O R T"}}),
       cols({{26, "FROM :"}, {33, "12/01/26"}, {43, "TO :"}, {48, "12/31/26"}}),
       dashes(79),
       "|  Tax   |      C O U N T Y      |  Tax   |   T O T A L    |     T O T A L    |",
       "|  Code  |        N A M E        |  Rate  | Taxable Sales  |     Tax Amount   |",
       cols({{5, "A "}, {12, left(20, "Adams")}, {35, right(7, "10.0000")}, {47, right(10, "300.00")},
             {65, right(10, "30.00")}}),
       cols({{12, "Less: Sales Return"}, {47, right(10, "50.00")}, {65, right(10, "5.00")}}),
       cols({{47, "----------        ----------"}}),
       cols({{12, "Difference"}, {47, right(10, "250.00")}, {65, right(10, "25.00")}}),
       "|------------------------T O T A L S    S U M M A R Y--------------------------|",
       cols({{5, "GRAND TOTAL OF INVOICES         :"}, {47, right(10, "300.00")}, {65, right(10, "30.00")}}),
       cols({{5, "GRAND TOTAL OF SALES RETURNS    :"}, {47, right(10, "50.00")}, {65, right(10, "5.00")}}),
       cols({{5, "FINAL AMOUNT                    :"}, {47, right(10, "250.00")}, {65, right(10, "25.00")}}),
       "|" + dashes(78) + "|",
       cols({{36, "Page #"}, {43, "  1"}})}));
  EXPECT_EQ(count_of(lines, "Brown"), 0);
  EXPECT_EQ(count_of(lines, "Clark"), 0);
}

TEST_F(BusinessReports, MoreReturnedThanSoldShowsANegativeDifference) {
  // With a rate of 0 nothing is taken out, so the difference is simply 10 - 30 = -20.00, with tax
  // of 0.00. The minus sign has to fit in the ten columns.
  add_tax("A", "Adams", 0);
  add_invoice({.no = 1, .amount = 10, .tax = "A"});
  add_return(1, kDay, "A", 30);
  // Start and end are the same day, and the records of that day are included: both ends belong to
  // the range.
  run(TAXREP, {"12/10/26", "12/10/26", ENTER});
  EXPECT_TRUE(in_order(printed_lines(),
                       {cols({{12, "Difference"}, {47, right(10, "-20.00")}, {65, right(10, "0.00")}}),
                        cols({{5, "FINAL AMOUNT                    :"}, {47, right(10, "-20.00")},
                              {65, right(10, "0.00")}})}));
}

// ---- the money received by day ----

TEST_F(BusinessReports, ReceiptsAreGroupedByDayWithDayAndGrandTotals) {
  // Receipt 1 is a check and receipt 2 is cash, so the order within the day must come from the
  // mode and not from the number. The invoice they name is not on file; the names come from the
  // receipts' own customer codes.
  add_receipt(1, kDay, 1, 1234.5, "K", "", "C1");
  add_receipt(2, kDay, 1, 10, "C", "", "C2");
  add_receipt(3, kDay + 1, 1, 5, "G", "", "C3");
  add_receipt(4, kDay + 2, 1, 99, "C", "", "C3");  // after the range
  // This window opens on today, where the daily report and the invoice list by date open on
  // yesterday. Once the start is entered the end takes the same date, so a report of a single day
  // needs no typing there.
  run(RECDRPT, {[] { EXPECT_EQ(at(13, 33, 8), date_text(today())); }, date_text(kDay).c_str(), ENTER,
                [] { EXPECT_EQ(at(13, 57, 8), "12/10/26") << "the end follows the start"; },
                date_text(kDay + 1).c_str(), ENTER});
  // One string for the line above and below each total. The last day's lower rule also serves as
  // the upper one of the grand total, so it is listed once between them.
  const std::string rule = cols({{64, dashes(13)}});
  auto row = [](const char* no, const char* name, const char* amount) {
    return cols({{16, right(7, no)}, {29, left(30, name)}, {67, right(10, amount)}});
  };
  EXPECT_TRUE(in_order(
      printed_lines(),
      {cols({{28, "DETAILS  OF  AMOUNT  RECEIVED"}}),
       cols({{20, "FROM :"}, {27, "12/10/26"}, {48, "TO :"}, {53, "12/11/26"}}),
       cols({{4, "Date       Receipt No.   Customer Name                      Amount Received"}}),
       cols({{3, "12/10/26"}}), "",
       row("2", "Bob Shop", "10.00"),  // cash before checks
       row("1", "Ann Buyer", "1,234.50"),
       rule, cols({{29, "AMOUNT RECEIVED ON"}, {48, "12/10/26"}, {59, ":"}, {66, right(11, "1,244.50")}}), rule,
       cols({{3, "12/11/26"}}), "",
       row("3", "Cy Trader", "5.00"),
       rule, cols({{29, "AMOUNT RECEIVED ON"}, {48, "12/11/26"}, {59, ":"}, {66, right(11, "5.00")}}), rule,
       cols({{29, "TOTAL   AMOUNT   RECEIVED     :"}, {66, right(11, "1,249.50")}}), rule,
       cols({{36, "Page #:"}, {44, "  1"}})}));
}

TEST_F(BusinessReports, ARangeWithoutReceiptsPrintsTheHeaderAndATotalOfNothing) {
  add_receipt(1, kDay + 5, 1, 10, "C");
  // The second Enter accepts the end date that was copied from the start, so the range is kDay
  // alone and the receipt five days later falls outside it.
  run(RECDRPT, {date_text(kDay).c_str(), ENTER, ENTER});
  const auto pages = printed_pages();
  ASSERT_EQ(pages.size(), 2u);
  // The full page, blank lines included, compared for equality. This pins down the spacing that
  // in_order() skips over. There is no day group, hence no day total and no rule above the final
  // total.
  const std::vector<std::string> want{"",
                                      cols({{28, "DETAILS  OF  AMOUNT  RECEIVED"}}),
                                      "",
                                      cols({{20, "FROM :"}, {27, "12/10/26"}, {48, "TO :"}, {53, "12/10/26"}}),
                                      dashes(80),
                                      cols({{4, "Date       Receipt No.   Customer Name                      Amount Received"}}),
                                      dashes(80),
                                      "",
                                      cols({{29, "TOTAL   AMOUNT   RECEIVED     :"}, {66, right(11, "0.00")}}),
                                      cols({{64, dashes(13)}}),
                                      "",
                                      cols({{36, "Page #:"}, {44, "  1"}}),
                                      ""};
  EXPECT_EQ(pages[0], want);
  EXPECT_TRUE(pages[1].empty());
}

// ---- Alt+P and the routing ----

class BusinessRouted : public RoutingTest {};

TEST_F(BusinessRouted, AltPInAWindowSendsTheReportToTheScreenFileAndTheRoutingMenu) {
  // Starts as "N" so that Alt+P has a change to make: the flag becomes "Y", the device becomes
  // DEVICE.PRN and the display turns from OFF to ON, all without leaving the date field.
  PRINTTOSCREEN = "N";
  run(DAILYREP, {[] { EXPECT_EQ(at(24, 52, 3), "OFF"); },
                 ALT_P,
                 [] {
                   EXPECT_EQ(PRINTTOSCREEN, "Y");
                   EXPECT_EQ(REPORTDEVICE, "DEVICE.PRN");
                   EXPECT_EQ(at(24, 52, 3), "ON ");
                   EXPECT_EQ(screen::cursor().col, 51) << "the cursor stays on the date";
                 },
                 ENTER,
                 [this] {
                   EXPECT_TRUE(on_screen("Send report to:"));
                   // The report is already in the screen file when the routing menu appears, so
                   // the choice made there concerns a finished report.
                   EXPECT_NE(read_file(report()).find("D A I L Y    R E P O R T"), std::string::npos);
                 },
                 'D', ENTER, "daily.txt", ENTER, ENTER, ESC});
  // No date was typed, so the copy on disk must carry yesterday's. The two checks after this one
  // show that the screen file is gone when the menu is left and that nothing was sent to the
  // port's file.
  EXPECT_NE(read_file("daily.txt").find("List Of Monies Received for the [ " + date_text(today() - 1) + " ]"),
            std::string::npos);
  EXPECT_FALSE(fs::exists(report()));
  EXPECT_FALSE(fs::exists("lpt1.out"));
}

// ---- the serial number history ----

class SerialHistory : public BusinessReports {
 protected:
  // Builds the trail of serial numbers: items with and without serials, a vendor, one purchase of
  // two units, and a sale of the first. The base set-up runs first because the sale is to customer
  // C2, which it adds.
  void SetUp() override {
    BusinessReports::SetUp();
    CLEAR(ITM);
    ITM.CDGRP = "S1";
    ITM.SERIAL = "Y";
    ASSERT_EQ(files::ITMMST.add(), 0);
    // The buffer still holds the record just added, so only the code and the serial flag need to
    // change for the second item.
    ITM.CDGRP = "N1";
    ITM.SERIAL = "N";
    ASSERT_EQ(files::ITMMST.add(), 0);
    CLEAR(VND);
    VND.CD = "V1";
    VND.CONM = "Vendor Company";
    ASSERT_EQ(files::VNDMST.add(), 0);
    CLEAR(PUR);
    PUR.PURNO = 70;
    // Twenty days before 12/10/26, which is the 11/20/26 the purchase panel is expected to show.
    PUR.DT = kDay - 20;
    PUR.VNDCD = "V1";
    PUR.VNDPURNO = "V-77";
    ASSERT_EQ(files::PURCHASE.add(), 0);
    // Both units come from purchase 70 and differ in their serial number only. SN1 is sold below
    // and SN2 is not, which covers both states of a unit.
    for (const char* serial : {"SN1", "SN2"}) {
      CLEAR(PRI);
      PRI.PURNO = 70;
      PRI.ITMCDGRP = "S1";
      PRI.SERIALNO = serial;
      PRI.QTY = 1;
      ASSERT_EQ(files::PURITM.add(), 0);
    }
    add_invoice({.no = 55, .customer = "C2", .amount = 10});
    add_line(55, "S1", 1, 10);
    // add_line() takes no serial number, so it is set on the record still in INI and written back.
    // This must follow add_line() directly, before anything else loads another record into that
    // buffer.
    INI.SERIALNO = "SN1";
    ASSERT_EQ(files::INVITM.put(), 0);
  }
  // The panels' fields on the screen (the window starts at row 4).
  static std::string purchase_panel() { return at(13, 35, 10) + "|" + at(13, 48, 20) + "|" + at(14, 35, 8) + "|" + at(15, 35, 10); }
  // Customer code, name, sale date and invoice number, read at their full widths and joined with
  // bars. A unit that is not sold gives the same bars with blanks between them, so leftover text
  // in a field would show.
  static std::string sale_panel() { return at(20, 29, 8) + "|" + at(20, 38, 30) + "|" + at(21, 29, 8) + "|" + at(22, 29, 10); }
};

TEST_F(SerialHistory, ASoldUnitShowsWhereItCameFromAndWhereItWent) {
  // A value other than 0 beforehand, so the check at the end proves that the screen itself reset
  // it.
  REQUEST = 2;
  // The item and the serial number are typed in lower case although the records hold S1 and SN1,
  // so finding them shows that the case typed does not matter.
  run(SNOHIST, {[] {
                  EXPECT_EQ(at(5, 29, 26), "S E R I A L  H I S T O R Y");
                  EXPECT_EQ(at(10, 34, 15), "[Enter] - done.");
                  EXPECT_EQ(screen::attr_at(5, 29), 0x17);
                },
                "s1", ENTER, "sn1", ENTER,
                [] {
                  EXPECT_EQ(purchase_panel(), "V1        |Vendor Company      |11/20/26|V-77      ");
                  EXPECT_EQ(sale_panel(), "C2      |" + left(30, "Bob Shop") + "|12/10/26|        55");
                },
                ENTER});  // on the button: done
  EXPECT_EQ(REQUEST, 0);
}

// Enter on the empty serial field opens the list of the item's units. Down moves from SN1 to SN2,
// the unit without a sale, and the sale panel must then be blank in all four fields.
TEST_F(SerialHistory, AUnitBoughtButNotSoldShowsThePurchaseOnlyAndABlankSerialOffersTheUnits) {
  run(SNOHIST, {"S1", ENTER, ENTER, [] { EXPECT_TRUE(on_screen("S E R I A L #   O F")); },
                DOWN, ENTER,  // the second unit received
                [] {
                  EXPECT_EQ(at(9, 46, 15), left(15, "SN2"));
                  EXPECT_EQ(purchase_panel(), "V1        |Vendor Company      |11/20/26|V-77      ");
                  EXPECT_EQ(sale_panel(), std::string(8, ' ') + "|" + std::string(30, ' ') + "|" + std::string(8, ' ') + "|" +
                                              std::string(10, ' '));
                },
                ESC});
}

// The refusal is a single beep and a message box that waits for a key. Afterwards the item field
// is empty and has the cursor again, so another item can be entered.
TEST_F(SerialHistory, AnItemThatIsNotSerialisedIsRefusedWithTheMessage) {
  int beeps = 0;
  run(SNOHIST, {[&] { beeps = screen::beep_count(); }, "N1", ENTER,
                [&] {
                  EXPECT_EQ(screen::beep_count(), beeps + 1);
                  EXPECT_EQ(at(12, 13, 57), "This item is not serialized. You can not have information");
                  EXPECT_EQ(at(13, 13, 37), "based on serial number for this item.");
                  EXPECT_EQ(at(15, 29, 26), "Press any key to continue.");
                  EXPECT_EQ(screen::attr_at(12, 13), 0x5B);
                },
                'x',
                [] {
                  EXPECT_FALSE(on_screen("This item is not serialized."));
                  // Fifteen blanks show two things: the refused code was removed, and the "x" that
                  // closed the message did not end up in the field.
                  EXPECT_EQ(at(8, 46, 15), std::string(15, ' '));
                  EXPECT_EQ(screen::cursor().row, 8);
                  EXPECT_EQ(screen::cursor().col, 46);
                },
                ESC});
}

// Ctrl+Enter is pressed while still in the serial field, without the Enter that would move on to
// the button. REQUEST starts at 2 so that the 0 afterwards must come from the screen.
TEST_F(SerialHistory, CtrlEnterRunsEveryRuleAndLeaves) {
  REQUEST = 2;
  run(SNOHIST, {"S1", ENTER, "SN1", CTRL_ENTER});
  EXPECT_EQ(REQUEST, 0);
}

// ---- help ----

class BusinessHelp : public ::testing::TestWithParam<const char*> {};

// Runs once for each topic name in the list below, so a topic that fails is reported by itself. A
// screen that names a new help topic is covered only after the name has been added there.
TEST_P(BusinessHelp, EveryTopicTheScreensNameHasText) {
  tillmora::testing::expect_help_topic_fits(GetParam());
}

INSTANTIATE_TEST_SUITE_P(Topics, BusinessHelp,
                         ::testing::Values("STINVNO", "ENINVNO", "CSTSTCD", "CSTENDCD", "STDATE", "ENDATE", "INVPRMNU",
                                           "SERIALHI", "SAVITMCD", "STITCD", "ENDITCD", "LABELYN", "STTYPE", "ENDTYPE",
                                           "NOTIME", "MAILMENU"));

}  // namespace
