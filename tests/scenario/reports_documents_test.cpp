// Printed documents, sent straight to a port that a setting points at a file.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "files/dates.h"
#include "files/text.h"
#include "masters_fixture.h"
#include "reports/documents.h"
#include "reports/report_layer.h"
#include "scenario/reports_routing_fixture.h"
#include "screen/keys.h"

using namespace tillmora;
using namespace tillmora::testing;

namespace {

using Page = std::vector<std::string>;
using Pages = std::vector<Page>;

// The bytes as pages (a form feed ends one) of lines (CR LF ends one).
Pages split_pages(const std::string& bytes) {
  // Starting with one empty page keeps pages.back() valid from the first line. Empty input
  // therefore gives one page without lines, not zero pages, so a page count of 1 alone doesn't
  // prove that something was printed.
  Pages pages(1);
  std::size_t i = 0;
  while (i < bytes.size()) {
    // A form feed is recognised only where a line would start. One in the middle of a line stays
    // in that line's text, where an exact comparison of the line shows it.
    if (bytes[i] == '\f') {
      pages.emplace_back();
      ++i;
      continue;
    }
    const std::size_t end = bytes.find("\r\n", i);
    if (end == std::string::npos) {
      // Bytes after the last CR LF are kept with a marker instead of being dropped: "a\r\nb"
      // becomes the lines "a" and "b<no line end>". A document that stops in mid-line so counts
      // one line more and fails an exact comparison.
      pages.back().push_back(bytes.substr(i) + "<no line end>");
      break;
    }
    pages.back().push_back(bytes.substr(i, end - i));
    i = end + 2;
  }
  // A closing form feed has just opened a page that nothing follows: "x\r\n\f" gives {"x"} and {},
  // and the empty one is dropped to leave one page. Just one such page is removed, so a second
  // form feed at the end still shows up as an extra page.
  if (pages.size() > 1 && pages.back().empty()) pages.pop_back();
  return pages;
}

// A text expected at a page, line (both from 0) and column (from 1).
struct Spot {
  std::size_t page;
  std::size_t line;
  // Columns count from 1, as on a printed layout, so expect_spots subtracts 1 before indexing. A
  // col of 0 is not allowed, because the subtraction would wrap round in the unsigned type.
  std::size_t col;
  std::string text;
};

// Compares just the characters that each text covers, so whatever stands after it on the line goes
// unchecked; blanks that matter must be part of the text. An empty text asks for no more than that
// the line exists. Failures here are not fatal, so one run reports each misplaced spot together
// with the whole line.
void expect_spots(const Pages& pages, const std::vector<Spot>& spots) {
  for (const Spot& s : spots) {
    // A page or line that was not printed is reported and skipped, since indexing it would read
    // past the end of the vector.
    if (s.page >= pages.size() || s.line >= pages[s.page].size()) {
      ADD_FAILURE() << "no line " << s.line << " on page " << s.page << " for \"" << s.text << "\"";
      continue;
    }
    const std::string& l = pages[s.page][s.line];
    // substr throws when it starts beyond the end of the string. A line that is too short yields
    // "" instead and so fails as an ordinary mismatch that shows the line.
    const std::string got = l.size() >= s.col - 1 ? l.substr(s.col - 1, s.text.size()) : "";
    EXPECT_EQ(got, s.text) << "page " << s.page << ", line " << s.line << ", column " << s.col << ": [" << l << "]";
  }
}

// An amount with two decimals right-aligned in `width` columns.
std::string amount(double v, int width) {
  char b[32];
  // The width is a minimum: amount(15.5, 10) gives five blanks and "15.50", while a number that
  // needs more room is printed in full. There is no thousands separator, so expected values from
  // 1,000 up have to be written out by hand.
  std::snprintf(b, sizeof b, "%*.2f", width, v);
  return b;
}

// A company heading line as printed: centred in 75 columns from column 4.
std::string centred(std::string_view s) { return "   " + centre(s, 75); }

// The capitals set HEAD1 apart from PRM.NAME, so an expected text tells which of the two a
// document prints. The fifth entry stands for HEAD5, which company() leaves blank, and is read by
// the packing slip case with its five heading lines.
const char* const kHead[] = {"TILLMORA TEST SHOP", "12 Market Street", "Springfield, IL 62701",
                             "Phone 217-555-0100", ""};
const char* const kFoot1 = "Thank you for your business.";
const char* const kFoot3 = "Goods once sold are not taken back.";
const char* const kFoot4 = "A finance charge of 2% a month applies after 30 days.";

// A fixed day, so the expected "03/15/26" doesn't depend on when the tests run.
int32_t the_date() { return day_number(2026, 3, 15); }

// The company record, with or without its footing lines.
void company(bool footing = true) {
  // The file has to exist before it can be opened for sharing and take the record. A failed ASSERT
  // in this helper, as in the others that set up data, ends the helper alone; the calling test
  // goes on and fails later for want of the data.
  ASSERT_EQ(files::PRMMST.create(), 0);
  ASSERT_EQ(files::PRMMST.share(), 0);
  // PRM is a global buffer that add() stores from, so clearing it first keeps values of earlier
  // work out of the record. Fields not set below, such as HEAD5 and FOOT2, are stored as cleared.
  CLEAR(PRM);
  PRM.NAME = "Tillmora Test Shop";
  PRM.ADD = "12 Market Street";
  PRM.CITY = "Springfield";
  PRM.STATE = "IL";
  PRM.ZIP = "62701";
  PRM.PHONE = "217-555-0100";
  PRM.HEAD1 = kHead[0];
  PRM.HEAD2 = kHead[1];
  PRM.HEAD3 = kHead[2];
  PRM.HEAD4 = kHead[3];
  if (footing) {
    PRM.FOOT1 = kFoot1;
    PRM.FOOT3 = kFoot3;
    PRM.FOOT4 = kFoot4;
  }
  // Set with or without the footing texts, so the paging test can tell from this line whether a
  // footing was printed even when the FOOT lines are blank.
  PRM.SPARELINE1 = "SPARE LINE ONE";
  ASSERT_EQ(files::PRMMST.add(), 0) << ERROR();
  CLEAR(PRM);  // the documents read it themselves
}

void add_customer(const char* cd, const char* name, const char* conm, const char* add1,
                         const char* add2, const char* city, const char* state, const char* zip,
                         const char* phone) {
  CLEAR(CST);
  CST.CD = cd;
  CST.NAME = name;
  CST.CONM = conm;
  CST.ADD1 = add1;
  CST.ADD2 = add2;
  CST.CITY = city;
  CST.STATE = state;
  CST.ZIP = zip;
  CST.WRKPHONE = phone;
  CST.HOMEPHONE = "555-9999";
  ASSERT_EQ(files::CSTMST.add(), 0) << ERROR();
}

void add_item(const char* code, const char* name) {
  CLEAR(ITM);
  ITM.CDGRP = code;
  ITM.DESC1 = name;
  ASSERT_EQ(files::ITMMST.add(), 0) << ERROR();
}

// Two customers, two items, a tax code, a salesperson and a vendor.
void masters() {
  // The two customers differ in each field passed here, so a bill-to value printed in the ship-to
  // column, or the other way round, can't go unnoticed. C1 shares its city, state and zip with the
  // company, which is why kCityLine serves for both.
  add_customer("C1", "Ann Buyer", "Buyer & Co", "1 Elm Road", "Flat 2", "Springfield", "IL", "62701", "555-0101");
  add_customer("C2", "Bob Shipper", "Ship Ltd", "9 Dock Lane", "Pier 4", "Portsmouth", "NH", "03801", "555-0202");
  add_item("AB01WIDGET", "Blue widget");
  add_item("CD02GADGET", "Red gadget");
  CLEAR(TAX);
  TAX.CD = "T1";
  // The rate is in percent. On the example subtotal of 32.15 it gives 2.652375, printed as 2.65;
  // on the purchase order's 33.50 it gives 2.76375, printed as 2.76.
  TAX.TAXRATE = 8.25;
  ASSERT_EQ(files::TAXMST.add(), 0);
  CLEAR(SLM);
  SLM.CD = "S1";
  SLM.NM = "Sam Seller";
  ASSERT_EQ(files::SLSMST.add(), 0);
  CLEAR(VND);
  VND.CD = "V1";
  VND.NAME = "Vera Vendor";
  VND.CONM = "Parts Supply Inc";
  VND.ADD1 = "400 Industrial Way";
  VND.ADD2 = "Unit 7";
  VND.CITY = "Chicago";
  VND.STATE = "IL";
  VND.ZIP = "60601";
  VND.WRKPHONE = "312-555-0303";
  VND.EXT = "42";
  ASSERT_EQ(files::VNDMST.add(), 0);
}

// Invoice 101 of C1 shipped to C2; lines are added separately.
void invoice() {
  // The record is saved and also stays in INV, and the invoice is printed from that buffer. Tests
  // rely on this: they change INV after this call without saving it, and expect the changed values
  // on paper.
  CLEAR(INV);
  INV.INVNO = 101;
  INV.DATE = the_date();
  INV.CSTCD = "C1";
  INV.SHPCD = "C2";
  INV.SALEPERSON = "S1";
  INV.CSTPURNO = "PO-77";
  INV.SHPVIA = "UPS Ground";
  INV.TERMS = "Net 30";
  INV.TAXCD = "T1";
  INV.SHIPHAND = 5.0;
  // The amount is stored, not worked out here, and has to agree with two_invoice_lines(): 20.00 +
  // 12.15 = 32.15, plus 2.65 tax and 5.00 shipping makes 39.80. Tests with other lines set their
  // own amount where they check it.
  INV.INVAMT = 39.80;
  INV.DEPOSIT = 10.0;
  INV.AMTPAID = 25.0;  // the deposit's receipt and a payment of 15.00
  INV.CHQNO = "1234";
  INV.REMARKS = "Leave at the back door";
  ASSERT_EQ(files::INVOICE.add(), 0) << ERROR();
}
void invoice_line(const char* item, double qty, double rate, double disc, const char* note = "") {
  // The header is copied and put back around the add, so the INV that the test has prepared,
  // unsaved changes included, is the same after the call.
  const INVRecord header = INV;
  CLEAR(INI);
  // The line belongs to whatever invoice is in INV, so invoice() has to run first.
  // other_invoice_line() uses this to file a line under another number.
  INI.INVNO = INV.INVNO;
  INI.ITMCDGRP = item;
  INI.QTY = qty;
  INI.RATE = rate;
  INI.DISC = disc;
  INI.NOTE = note;
  ASSERT_EQ(files::INVITM.add(), 0) << ERROR();
  INV = header;
}
// The two lines of the examples: 2 x 10.00 = 20.00 and 3 x 4.50 less 10% = 12.15.
void two_invoice_lines() {
  invoice_line("AB01WIDGET", 2, 10, 0);
  invoice_line("CD02GADGET", 3, 4.5, 10, "Handle with care");
}
// n lines of 1.00 each, the i-th of quantity i.
void counted_invoice_lines(int n, bool note_on_last = false) {
  // The quantity doubles as the line's number, so a printed quantity tells which line landed
  // where, and the subtotal is n(n+1)/2: 66.00 for 11 lines. A note on the last line takes one
  // more printed row without adding an item.
  for (int i = 1; i <= n; ++i) invoice_line("AB01WIDGET", i, 1, 0, note_on_last && i == n ? "Last one" : "");
}
// A line of another invoice after this one's, so that its lines do not end the file.
void other_invoice_line() {
  const INVRecord header = INV;
  // Changed in the buffer just for the line, with no header stored for 102, and then restored so
  // that the next print is still of 101. The quantity of 99 gives the "99.00" that tests search
  // for to prove the line was left out.
  INV.INVNO = 102;
  invoice_line("CD02GADGET", 99, 99, 0);
  INV = header;
}

class Documents : public RoutingTest {
 protected:
  void SetUp() override {
    RoutingTest::SetUp();
    // The stream is a temporary that closes at the end of this statement, so the setting is
    // complete on disk before a document looks for its port. Output to LPT1 then lands in
    // printed.txt in the current directory, where printed() reads it.
    std::ofstream("PORTS.CFG") << "LPT1 = printed.txt\n";
    // Sends the documents straight to the port. Tests of the report file set it to "Y" themselves.
    PRINTTOSCREEN = "N";
  }
  static std::string printed() {
    // Binary mode keeps CR LF and form feeds as they were written, which split_pages depends on.
    // If nothing was printed and the file doesn't exist, the result is an empty string.
    std::ifstream in("printed.txt", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  static Pages printed_pages() { return split_pages(printed()); }
  // Prints a document; the work order first asks whether the printer is ready (Enter: it is).
  void print_document(void (*print)(), bool confirm) {
    if (confirm) {
      run(print, {ENTER});
    } else {
      // No keys are supplied, for the documents that ask nothing before they print.
      run(print, {});
    }
  }
};

TEST_F(Documents, TheMailingLabelShowsTheInvoiceAndTheBillToAddress) {
  // The customer is built here without company() or masters(), as the label needs neither the
  // shop's heading nor the other master files. The invoice is not stored at all: BILLTO takes it
  // from INV and finds the address through CSTCD.
  CLEAR(CST);
  CST.CD = "C1";
  CST.NAME = "Ann Buyer";
  CST.ADD1 = "1 Elm Road";
  CST.ADD2 = "Flat 2";
  CST.CITY = "Springfield";
  CST.STATE = "IL";
  CST.ZIP = "62701";
  ASSERT_EQ(files::CSTMST.add(), 0);
  CLEAR(INV);
  INV.INVNO = 42;
  INV.DATE = day_number(2026, 12, 22);
  INV.CSTCD = "C1";
  BILLTO();
  // The whole output is compared byte for byte, so the padding after the name and address and the
  // lack of a closing form feed are checked as well. Seven rows carry text: number, date, "Ship
  // To:", name, two address rows and the city.
  const std::string want = std::string(28, ' ') + "Packing Slip # :     42\r\n" + std::string(28, ' ') +
                           "Packing Date   : 12/22/26\r\n" + std::string(25, ' ') + "Ship To:\r\n" +
                           std::string(25, ' ') + "Ann Buyer                     \r\n" + std::string(25, ' ') +
                           "1 Elm Road                    \r\n" + std::string(25, ' ') +
                           "Flat 2                        \r\n" + std::string(25, ' ') +
                           "Springfield     IL 62701     \r\n" + "\r\n\r\n";
  EXPECT_EQ(printed(), want) << "the label is 9 rows high, the last two empty";
}

// ---- the invoice ----

// The invoice's first page: heading lines 0-4 (HEAD5 is blank), the block from line 5, the
// lines from line 29.
TEST_F(Documents, TheInvoiceShowsItsBlockLinesTotalsAndFooting) {
  company();
  masters();
  // The order matters: the lines take their number from INV, so the header comes before them, and
  // other_invoice_line() puts 101 back before INVPRT prints what is in the buffer.
  invoice();
  two_invoice_lines();
  other_invoice_line();
  INVPRT();
  const Pages pages = printed_pages();
  ASSERT_EQ(pages.size(), 1u);
  const Page& p = pages[0];
  ASSERT_EQ(p.size(), 62u) << "a page of the invoice is 62 lines, footing included";
  EXPECT_EQ(p[0], "");
  for (int i = 0; i < 4; ++i) EXPECT_EQ(p[1 + i], centred(kHead[i]));
  expect_spots(pages, {
      {0, 6, 29, std::string(26, '-')},
      {0, 7, 28, "|  Invoice No  :    101    |"},
      {0, 8, 28, "|  Invoice Date: 03/15/26  |"},
      {0, 11, 4, "Bill To:"}, {0, 11, 46, "Ship To :"},
      {0, 12, 4, "Ann Buyer"}, {0, 12, 46, "Bob Shipper"},
      {0, 13, 4, "Buyer & Co"}, {0, 13, 46, "Ship Ltd"},
      {0, 14, 4, "1 Elm Road"}, {0, 14, 46, "9 Dock Lane"},
      {0, 15, 4, "Flat 2"}, {0, 15, 46, "Pier 4"},
      {0, 16, 4, "Springfield     IL 62701"}, {0, 16, 46, "Portsmouth      NH 03801"},
      {0, 17, 4, "555-0101"}, {0, 17, 46, "555-0202"},
      {0, 19, 4, "Prchs Ord # : PO-77"},
      {0, 20, 4, "Check No.   : 1234"},
      {0, 21, 4, "Salesperson : Sam Seller"}, {0, 21, 52, "Terms       : Net 30"},
      {0, 22, 4, "Ship Via    : UPS Ground"}, {0, 22, 52, "Deposit     :      10.00"},
      {0, 23, 4, "Remarks     : Leave at the back door"},
      {0, 25, 1, std::string(80, '-')},
      {0, 26, 1, "|      Item Code    |       Item Name       |   Qty.  |   Rate | Disc| Ext Amt.|"},
      {0, 27, 1, std::string(80, '-')},
      {0, 29, 1, "AB01WIDGET"}, {0, 29, 22, "Blue widget"}, {0, 29, 47, "    2.00   10.000  0.00      20.00"},
      {0, 30, 1, "CD02GADGET"}, {0, 30, 22, "Red gadget"}, {0, 30, 47, "    3.00    4.500 10.00      12.15"},
      {0, 31, 2, "[ Note : Handle with care ]"},
      {0, 32, 69, std::string(12, '-')},
      {0, 33, 55, "Total    :"}, {0, 33, 71, "     32.15"},
      {0, 35, 39, "Add Tax @  8.2500%       :"}, {0, 35, 72, "     2.65"},
      {0, 36, 39, "Add Shipping & Handling  :"}, {0, 36, 72, "     5.00"},
      {0, 38, 39, "Invoice Amount           :"}, {0, 38, 71, "     39.80"},
      {0, 39, 39, "Minus Amount Received    :"}, {0, 39, 71, "     25.00"},
      {0, 41, 48, "Balance Due     :"}, {0, 41, 70, "      14.80"},
      {0, 42, 69, "============"},
      // The footing ends the page: 8 rows and the three footing lines that are not blank.
      {0, 51, 5, std::string(75, '-')},
      {0, 52, 5, kFoot1}, {0, 53, 5, kFoot3}, {0, 55, 5, kFoot4},
      {0, 56, 5, "SPARE LINE ONE"},
  });
  EXPECT_EQ(p[54], "");
  EXPECT_EQ(rtrim(p[61]), "") << "an invoice of one page has no page number";
  EXPECT_EQ(printed().find("99.00"), std::string::npos) << "the next invoice's line is not printed";
  EXPECT_EQ(printed().back(), '\f');
}

TEST_F(Documents, DocumentsPrintBlankNamesForCodesNotOnFile) {
  company();
  masters();
  invoice();
  // These codes replace the good ones in the buffer alone, after the invoice was stored. They
  // reach the printout because invoice_line() restores INV after each line.
  INV.SHPCD = "NOPE";
  INV.SALEPERSON = "XX";
  INV.TAXCD = "ZZ";
  two_invoice_lines();
  invoice_line("ZZ99MISSING", 1, 1, 0);
  // 20.00 + 12.15 + 1.00 = 33.15 for the three lines, plus 5.00 shipping.
  INV.INVAMT = 38.15;  // as issued: the lines and the shipping, no tax from a code not on file
  // Leaves a name in the salesperson buffer before printing. If a failed lookup left the buffer as
  // it was, "Stale name" would appear on the invoice instead of blanks.
  CLEAR(SLM);
  SLM.NM = "Stale name";
  INVPRT();
  const Pages pages = printed_pages();
  ASSERT_FALSE(pages.empty());
  const Page& p = pages[0];
  ASSERT_GT(p.size(), 36u);
  // Index 45 is column 46, where the ship-to block starts. The blanks must really be printed,
  // since substr throws on a line shorter than 45 characters.
  EXPECT_EQ(p[12].substr(45, 30), std::string(30, ' ')) << "the missing ship-to customer prints blank";
  EXPECT_EQ(p[12].substr(3, 9), "Ann Buyer");
  EXPECT_EQ(p[21].substr(17, 20), std::string(20, ' ')) << "the missing salesperson prints blank";
  expect_spots(pages, {{0, 32, 1, "ZZ99MISSING"}, {0, 32, 12, std::string(35, ' ')}, {0, 32, 47, "    1.00"},
                       {0, 36, 49, " 0.0000"}, {0, 36, 72, "     0.00"}});
}

// One way of settling the invoice of 39.80. The balance is what is left after payment and return,
// but a return that exceeds the debt brings it to 0: with 50 returned, -10.20 becomes 0.00.
// Without a return an overpayment stays negative, so 50 paid shows -10.20.
struct ReturnCase {
  // Becomes part of the test's name, so it has to be unique within the suite and made of letters
  // and digits.
  const char* name;
  double paid, returned;
  const char* note;
  double balance;
};

class DocumentsInvoiceReturn : public Documents, public ::testing::WithParamInterface<ReturnCase> {};

TEST_P(DocumentsInvoiceReturn, TheBalanceLineTellsOfTheReturn) {
  company();
  masters();
  invoice();
  // Payment and return are set in the buffer after invoice() has stored the record; INVPRT prints
  // them from there.
  INV.AMTPAID = GetParam().paid;
  INV.AMTRET = GetParam().returned;
  two_invoice_lines();
  INVPRT();
  const Pages pages = printed_pages();
  ASSERT_FALSE(pages.empty());
  ASSERT_GT(pages[0].size(), 41u);
  EXPECT_EQ(pages[0][41].substr(3, 40), fit(GetParam().note, 40));
  expect_spots(pages, {{0, 39, 71, amount(GetParam().paid, 10)}, {0, 41, 70, amount(GetParam().balance, 11)}});
}

INSTANTIATE_TEST_SUITE_P(
    Returns, DocumentsInvoiceReturn,
    ::testing::Values(ReturnCase{"NoReturn", 25, 0, "", 14.80},
                      ReturnCase{"ReturnedMoreThanOwed", 0, 50, "[ TOTAL SALE RETURNED. NO DUES. ]", 0},
                      ReturnCase{"ReturnedLessThanOwed", 0, 20, "[ SALE RETURNED. AMOUNT = 20.00 ]", 19.80},
                      ReturnCase{"ReturnedTheRest", 19.80, 20, "[ SALE RETURNED = 20.00  NO DUES. ]", 0},
                      ReturnCase{"OverpaidWithoutReturn", 50, 0, "", -10.20}),
    [](const auto& info) { return std::string(info.param.name); });

// The page break of the invoice with the footing of 11 rows (three footing lines): the footing
// starts at line 51, a page breaks after the line that reaches line 40 unless it is the last.
struct InvoicePaging {
  const char* name;
  int lines;
  bool footing_lines;
  bool note_on_last;
  std::size_t pages;
  // Whether the last page ends with a footing. It is false where the totals reach into the rows
  // reserved for the footing, which is then left out together with the closing form feed.
  bool footing_on_last;
};

class DocumentsInvoicePaging : public Documents, public ::testing::WithParamInterface<InvoicePaging> {};

TEST_P(DocumentsInvoicePaging, BreaksPagesByItsOwnLineCount) {
  const InvoicePaging& c = GetParam();
  company(c.footing_lines);
  masters();
  invoice();
  counted_invoice_lines(c.lines, c.note_on_last);
  other_invoice_line();
  INVPRT();
  const std::string bytes = printed();
  const Pages pages = printed_pages();
  ASSERT_EQ(pages.size(), c.pages);
  const bool continued = bytes.find("Continued on the Next Page...") != std::string::npos;
  EXPECT_EQ(continued, c.pages > 1);
  // With several pages the first one has a footing in any case, so the line is expected even if
  // the last page had none. On a single page it depends on the room that the totals leave.
  EXPECT_EQ(bytes.find("SPARE LINE ONE") != std::string::npos, c.footing_on_last || c.pages > 1);
  EXPECT_EQ(bytes.back() == '\f', c.footing_on_last);
  // The rest of the test is about continued pages, so a single page is finished here. Its last
  // line can be checked for a missing page number only if the footing that would carry one was
  // printed.
  if (c.pages == 1) {
    if (c.footing_on_last) {
      EXPECT_EQ(rtrim(pages[0].back()), "") << "no page number on a single page";
    }
    return;
  }
  // A page of several: the page subtotal and "Continued" under the lines, the footing at the
  // foot with the page number, and on the next page the continuation block.
  const std::size_t foot = c.footing_lines ? 51 : 54;
  const std::size_t on_first = foot - 11 - 29;  // the lines that fit on page 1
  const Page& first = pages[0];
  ASSERT_EQ(first.size(), 62u);
  // At 1.00 each, the page subtotal is the sum of the quantities printed so far: 66.00 for 11
  // lines, 105.00 for 14. Lines that moved to page 2 must not be in it.
  double page_total = 0;
  for (std::size_t i = 1; i <= on_first; ++i) page_total += static_cast<double>(i);
  expect_spots(pages, {
      {0, 29 + on_first - 1, 47, amount(static_cast<double>(on_first), 8)},
      {0, 29 + on_first + 1, 51, "Sub Total    :"}, {0, 29 + on_first + 1, 71, amount(page_total, 10)},
      {0, 29 + on_first + 2, 71, std::string(10, '-')},
      {0, 29 + on_first + 4, 51, "Continued on the Next Page..."},
      {0, foot, 5, std::string(75, '-')},
      {0, 61, 37, "Page# 1"},
      {1, 1, 4, "Invoice No  :    101"}, {1, 1, 57, "Invoice Date: 03/15/26"},
      {1, 4, 1, "|      Item Code    |       Item Name       |   Qty.  |   Rate | Disc| Ext Amt.|"},
      {1, 7, 1, "AB01WIDGET"}, {1, 7, 22, "Blue widget"},
      {1, 7, 47, amount(static_cast<double>(on_first + 1), 8)},
      {1, 61, 37, "Page# 2"},
  });
  EXPECT_EQ(first[29 + on_first].size(), 0u);
  EXPECT_EQ(pages[1].size(), 62u);
}

// Eleven lines fill rows 29 to 39 and the totals rows 40 to 50, just above a footing at 51. A note
// on the eleventh pushes the totals to 41 to 51, so the footing no longer fits, yet the last line
// doesn't cause a page break. With a footing at 54, fourteen lines end on row 42 and their totals
// on 53.
INSTANTIATE_TEST_SUITE_P(
    Paging, DocumentsInvoicePaging,
    ::testing::Values(InvoicePaging{"ReachingTheBreakOnTheLastLineStaysOnOnePage", 11, true, false, 1, true},
                      InvoicePaging{"OneLineMoreContinuesOnASecondPage", 12, true, false, 2, true},
                      InvoicePaging{"TotalsPastTheFootingLeaveItOut", 11, true, true, 1, false},
                      InvoicePaging{"FourteenLinesBreakUnderAFullFooting", 14, true, false, 2, true},
                      InvoicePaging{"BlankFootingLinesLetFourteenLinesFit", 14, false, false, 1, true},
                      InvoicePaging{"BlankFootingLinesMoveTheBreakDown", 15, false, false, 2, true}),
    [](const auto& info) { return std::string(info.param.name); });


// ---- the other documents ----

// The lines of a document: with n = 0 the two lines of the examples (2 x 10.00 and 3 x 4.50 less
// 10%), otherwise n lines of quantity 1 to n at 1.00.
struct LineData {
  const char* item;
  double qty, rate, disc;
};
std::vector<LineData> lines_of(int n) {
  // Zero asks for the two example lines, not for an empty document. A test that needs a document
  // without lines has to remove them again.
  if (n == 0) return {{"AB01WIDGET", 2, 10, 0}, {"CD02GADGET", 3, 4.5, 10}};
  std::vector<LineData> v;
  for (int i = 1; i <= n; ++i) v.push_back({"AB01WIDGET", static_cast<double>(i), 1, 0});
  return v;
}

// Adds the lines of a document and one line of the next document, which must not print. `line`
// fills the line buffer for a document number.
template <class Fill>
void add_lines(KeyedFile& file, int n, int32_t doc, const Fill& fill) {
  // The fill function writes to the global record that belongs to the file passed in, and add()
  // stores it from there; file and fill must therefore match. Clearing before each line keeps a
  // field that fill doesn't set, such as the purchase order's discount, from holding an old value.
  for (const LineData& l : lines_of(n)) {
    clear_record(file.layout(), file.record());
    fill(doc, l);
    ASSERT_EQ(file.add(), 0) << ERROR();
  }
  clear_record(file.layout(), file.record());
  // Filed under the next number, for instance 202 after quotation 201, so the print has to stop at
  // the change of number and not at the end of the file. Its "99.00" is what the layout test looks
  // for.
  fill(doc + 1, LineData{"CD02GADGET", 99, 99, 0});
  ASSERT_EQ(file.add(), 0) << ERROR();
}

void put_packing_slip(int n) {
  // The packing slip has no records of its own: it is printed from the invoice and its lines, so
  // the invoice helpers are reused.
  invoice();
  if (n == 0) {
    two_invoice_lines();
  } else {
    counted_invoice_lines(n);
  }
  other_invoice_line();
}

void put_quotation(int n) {
  CLEAR(QUO);
  QUO.QUONO = 201;
  QUO.DATE = the_date();
  QUO.CSTCD = "C1";
  QUO.SHPCD = "C2";
  QUO.SALEPERSON = "S1";
  QUO.SHPVIA = "Truck";
  QUO.TERMS = "COD";
  QUO.TAXCD = "T1";
  QUO.SHIPHAND = 5;
  ASSERT_EQ(files::QUOTOUT.add(), 0) << ERROR();
  // The header is set aside while the lines are added and then put back, because QUOPRT prints the
  // quotation in the buffer. The other put functions with a header of their own do the same.
  const QUORecord header = QUO;
  add_lines(files::QOITM, n, 201, [](int32_t doc, const LineData& l) {
    QOI.QUONO = doc;
    QOI.ITMCDGRP = l.item;
    QOI.QTY = l.qty;
    QOI.RATE = l.rate;
    QOI.DISC = l.disc;
  });
  QUO = header;
}

void put_sales_order(int n) {
  // The order stores no total. The expected 39.80 comes from the lines, the tax code and the
  // shipping, and with the deposit of 10.00 taken off the balance is 29.80.
  CLEAR(SLO);
  SLO.SONO = 301;
  SLO.DT = the_date();
  SLO.CSTCD = "C1";
  SLO.SHPCD = "C2";
  SLO.SLMCD = "S1";
  SLO.TAXCD = "T1";
  SLO.SHIPHAND = 5;
  SLO.CSTPONO = "CPO-9";
  SLO.DEPOSIT = 10;
  SLO.REMARK = "Call before delivery";
  SLO.COMPLETED = "N";
  ASSERT_EQ(files::SLSORD.add(), 0) << ERROR();
  const SLORecord header = SLO;
  add_lines(files::SLOITM, n, 301, [](int32_t doc, const LineData& l) {
    SOI.SONO = doc;
    SOI.ITMCDGRP = l.item;
    SOI.QTY = l.qty;
    SOI.RATE = l.rate;
    SOI.DISC = l.disc;
  });
  SLO = header;
}

void put_purchase_order(int n) {
  CLEAR(PRO);
  PRO.PONO = 401;
  PRO.DT = the_date();
  PRO.VNDCD = "V1";
  PRO.TAXCD = "T1";
  PRO.SHIPHAND = 5;
  PRO.REMARK = "Rush order";
  PRO.COMPLETED = "N";
  ASSERT_EQ(files::PURORD.add(), 0) << ERROR();
  const PRORecord header = PRO;
  // The discount of the example lines is not copied, so the second line counts in full: 3 x 4.50 =
  // 13.50. That makes the subtotal 33.50 and, with 2.76 tax and 5.00 shipping, the total 41.26.
  add_lines(files::POITM, n, 401, [](int32_t doc, const LineData& l) {
    POI.PONO = doc;
    POI.ITMCDGRP = l.item;
    POI.QTY = l.qty;
    POI.RATE = l.rate;
  });
  PRO = header;
}

void put_sales_return(int n) {
  // No shipping is set, so the return comes to 32.15 + 2.65 = 34.80. Invoice 101 is named in the
  // record, but this function doesn't create it.
  CLEAR(SRE);
  SRE.SRNO = 501;
  SRE.DT = the_date();
  SRE.CSTCD = "C1";
  SRE.TAXCD = "T1";
  SRE.INVNO = 101;
  ASSERT_EQ(files::SRETURN.add(), 0) << ERROR();
  const SRERecord header = SRE;
  add_lines(files::SRETITM, n, 501, [](int32_t doc, const LineData& l) {
    SLI.SRNO = doc;
    SLI.ITMCDGRP = l.item;
    SLI.QTY = l.qty;
    SLI.RATE = l.rate;
    SLI.DISC = l.disc;
  });
  SRE = header;
}

// RMA lines are tied to their header by the text RMANO, not by a number, and have a whole quantity
// and a serial number instead of a price. That is why they don't go through add_lines().
void rma_line(const char* rma, const char* item, const char* serial, int32_t qty) {
  CLEAR(RMI);
  RMI.RMANO = rma;
  RMI.ITMCDGRP = item;
  RMI.SERIALNO = serial;
  RMI.QTY = qty;
  ASSERT_EQ(files::RMAITM.add(), 0) << ERROR();
}

void put_rma(int n) {
  CLEAR(RMA);
  RMA.RMANO = "R-100";
  // Printed as the sequence number; the lines are found by RMANO.
  RMA.RMASEQNO = 601;
  RMA.DT = the_date();
  RMA.VNDCD = "V1";
  RMA.CSTCD = "C1";
  RMA.REMARK1 = "Screen flickers";
  RMA.REMARK2 = "Under warranty";
  RMA.ACTION = "Repair or replace";
  RMA.COMPLETED = "N";
  ASSERT_EQ(files::RMA.add(), 0) << ERROR();
  const RMARecord header = RMA;
  if (n == 0) {
    rma_line("R-100", "AB01WIDGET", "SN123", 1);
    rma_line("R-100", "", "", 5);  // a line without an item is not printed
    rma_line("R-100", "CD02GADGET", "", 2);
  } else {
    for (int i = 1; i <= n; ++i) rma_line("R-100", "AB01WIDGET", "", i);
  }
  rma_line("R-200", "CD02GADGET", "", 99);
  RMA = header;
}

void put_work_order(int n) {
  CLEAR(WOR);
  WOR.WONO = 701;
  WOR.DT = the_date();
  WOR.CSTCD = "C1";
  WOR.ITMRECD1 = "One laptop";
  WOR.PROBLEM1 = "Does not start";
  WOR.SOLUTION1 = "New power supply";
  WOR.COMPLETED = "N";
  WOR.PRIORITY = "1";
  ASSERT_EQ(files::WORKORD.add(), 0) << ERROR();
  const WORRecord header = WOR;
  // A work order line has no price, so the rate and discount of the example lines are ignored and
  // no totals are expected after the items.
  add_lines(files::WOITM, n, 701, [](int32_t doc, const LineData& l) {
    WOI.WONO = doc;
    WOI.ITMCDGRP = l.item;
    WOI.QTY = l.qty;
  });
  WOR = header;
}

struct DocumentCase {
  const char* name;
  // Stores the document and leaves its header in the global buffer, where the print function
  // expects it, so put has to be called just before print. With 0 it adds the two example lines.
  void (*put)(int lines);
  void (*print)();
  bool confirm;               // the work order asks whether the printer is ready
  std::size_t heading_from;   // the line of HEAD1, centred, on the first page; npos: none
  std::size_t heading_lines;  // HEAD1 to HEAD4, or all five lines (HEAD5 blank)
  std::size_t lines;          // the lines of the one page
  bool form_feed;             // the document ends with a form feed
  std::vector<Spot> spots;
};

// The city is padded to 16 columns before the state. The constant must stay above kDocumentCases:
// objects in one source file are initialised in the order of their definitions, and the table
// copies this string while it is being built.
const std::string kCityLine = "Springfield     IL 62701";

const DocumentCase kDocumentCases[] = {
    {"PackingSlip", put_packing_slip, PCKSLP, false, 1, 5, 44, true,
     {{0, 7, 29, std::string(26, '-')},
      {0, 8, 28, "|  Invoice No  :    101    |"}, {0, 9, 28, "|  Invoice Date: 03/15/26  |"},
      {0, 12, 1, "Bill To:"}, {0, 12, 46, "Ship To :"},
      {0, 13, 1, "Ann Buyer"}, {0, 13, 46, "Bob Shipper"}, {0, 14, 1, "Buyer & Co"}, {0, 14, 46, "Ship Ltd"},
      {0, 15, 1, "1 Elm Road"}, {0, 16, 1, "Flat 2"},
      {0, 17, 1, kCityLine + "    "}, {0, 17, 46, "Portsmouth      NH 03801   "},
      {0, 18, 1, "555-0101"}, {0, 18, 46, "555-0202"},
      {0, 20, 46, "P.O# : PO-77"},
      {0, 22, 1, "Salesperson: Sam Seller"},
      {0, 23, 1, "Ship Via   : UPS Ground"}, {0, 23, 46, "Terms         : Net 30"},
      {0, 25, 10, std::string(63, '-')},
      {0, 26, 10, "|      Item Code      |        Item Name         |    Qty.    |"},
      {0, 29, 11, "AB"}, {0, 29, 13, "01"}, {0, 29, 15, "WIDGET"}, {0, 29, 21, std::string(12, ' ') + "Blue widget"}, {0, 29, 60, "    2.00"},
      {0, 30, 15, "GADGET"}, {0, 30, 33, "Red gadget"}, {0, 30, 60, "    3.00"},
      {0, 31, 2, std::string(77, '-')},
      {0, 32, 5, kFoot1}, {0, 33, 5, std::string(75, ' ')}, {0, 34, 5, kFoot3}, {0, 35, 5, kFoot4},
      {0, 43, 5, "Date Received :______________             Signature:______________________"}}},
    {"Quotation", put_quotation, QUOPRT, false, 1, 4, 36, true,
     {{0, 6, 4, "Quotation No:    201"}, {0, 6, 55, "Quotation Date: 03/15/26"},
      {0, 8, 4, "Quoted To:"}, {0, 8, 46, "Ship To:"},
      {0, 9, 4, "Ann Buyer"}, {0, 9, 46, "Bob Shipper"}, {0, 10, 4, "Buyer & Co"}, {0, 10, 46, "Ship Ltd"},
      {0, 11, 4, "1 Elm Road"}, {0, 12, 4, "Flat 2"}, {0, 13, 4, kCityLine}, {0, 13, 46, "Portsmouth      NH 03801"},
      {0, 14, 4, "555-0101"}, {0, 14, 46, "555-0202"},
      {0, 16, 4, "Salesperson: Sam Seller"},
      {0, 17, 4, "Ship Via   : Truck"}, {0, 17, 46, "Terms         : COD"},
      {0, 19, 3, std::string(76, '-')},
      {0, 20, 3, "Item Code      Item Name                 Qty.    Rate  Disc.%     Ext Amt."},
      {0, 21, 3, std::string(76, '-')},
      {0, 22, 3, "AB01WIDGET     Blue widget"}, {0, 22, 44, "   2.00   10.00  0.00         20.00"},
      {0, 23, 3, "CD02GADGET     Red gadget"}, {0, 23, 44, "   3.00    4.50 10.00         12.15"},
      {0, 24, 68, std::string(11, '-')},
      {0, 25, 43, "Sub Total"}, {0, 25, 67, ":      32.15"},
      {0, 26, 43, "Add Tax @  8.25%"}, {0, 26, 67, ":       2.65"},
      {0, 27, 43, "Add Shipping & Handling :       5.00"},
      {0, 28, 68, std::string(11, '-')},
      {0, 29, 43, "Invoice Amount"}, {0, 29, 67, ":      39.80"},
      {0, 30, 68, std::string(11, '=')},
      {0, 31, 5, std::string(75, '-')}, {0, 32, 5, kFoot1}, {0, 33, 5, kFoot3}, {0, 34, 1, ""},
      {0, 35, 5, kFoot4}}},
    {"SalesOrder", put_sales_order, SOPRT, false, 1, 4, 39, true,
     {{0, 6, 4, "Sales Order No  :    301"}, {0, 6, 52, "Sales Order Date: 03/15/26"},
      {0, 8, 4, "Bill To:"}, {0, 8, 46, "Ship To:"},
      {0, 9, 4, "Ann Buyer"}, {0, 9, 46, "Bob Shipper"}, {0, 10, 4, "1 Elm Road"}, {0, 10, 46, "9 Dock Lane"},
      {0, 11, 4, "Flat 2"}, {0, 12, 4, kCityLine}, {0, 13, 4, "555-0101"}, {0, 13, 46, "555-0202"},
      {0, 15, 4, "Cust P O No: CPO-9"}, {0, 16, 4, "Salesperson: Sam Seller"},
      {0, 17, 4, "Remarks    : Call before delivery"},
      {0, 20, 3, "Item Code      Item Name                     Qty.    Rate  Disc.%  Ext Amt."},
      {0, 22, 5, "AB01WIDGET"}, {0, 22, 18, "Blue widget"}, {0, 22, 48, "   2.00   10.00  0.00     20.00"},
      {0, 23, 5, "CD02GADGET"}, {0, 23, 48, "   3.00    4.50 10.00     12.15"},
      {0, 25, 43, "Sub Total"}, {0, 25, 67, ":      32.15"},
      {0, 26, 43, "Add Tax @  8.25%"}, {0, 26, 67, ":       2.65"},
      {0, 27, 43, "Add Shipping & Handling :       5.00"},
      {0, 29, 43, "Sales  Amount"}, {0, 29, 67, ":      39.80"},
      {0, 30, 43, "Less Deposit"}, {0, 30, 67, ":      10.00"},
      {0, 31, 68, std::string(11, '-')},
      {0, 32, 43, "Balance Due"}, {0, 32, 67, ":      29.80"},
      {0, 33, 68, std::string(11, '=')},
      {0, 34, 5, std::string(75, '-')}, {0, 35, 5, kFoot1}, {0, 36, 5, kFoot3}, {0, 38, 5, kFoot4}}},
    {"PurchaseOrder", put_purchase_order, POPRT, false, std::string::npos, 0, 26, true,
     {{0, 0, 1, "Tillmora Test Shop"}, {0, 0, 51, "Purchase Order No  :    401"},
      {0, 1, 1, "12 Market Street"}, {0, 1, 51, "Purchase Order Date: 03/15/26"},
      {0, 2, 1, kCityLine}, {0, 3, 1, "217-555-0100"},
      {0, 5, 1, "Bill To: Vera Vendor"}, {0, 6, 10, "Parts Supply Inc"}, {0, 7, 10, "400 Industrial Way"},
      {0, 8, 10, "Unit 7"}, {0, 9, 10, "Chicago         IL 60601"},
      {0, 10, 1, "Phone No : 312-555-0303"}, {0, 10, 30, "Extension: 42"},
      {0, 11, 1, "Remarks : Rush order"},
      {0, 13, 7, std::string(72, '-')},
      {0, 14, 7, "Item Code      Item Name                     Qty.    Rate    Ext Amt."},
      {0, 15, 7, std::string(72, '-')},
      {0, 17, 9, "AB01WIDGET"}, {0, 17, 22, "Blue widget"}, {0, 17, 52, "   2.00   10.00       20.00"},
      {0, 18, 9, "CD02GADGET"}, {0, 18, 52, "   3.00    4.50       13.50"},
      {0, 20, 43, "Sub Total"}, {0, 20, 67, ":      33.50"},
      {0, 21, 43, "Add Tax @  8.25 %"}, {0, 21, 67, ":       2.76"},
      {0, 22, 43, "Add Shipping & Handling :       5.00"},
      {0, 24, 43, "Invoice Amount"}, {0, 24, 67, ":      41.26"},
      {0, 25, 68, std::string(11, '=')}}},
    {"SalesReturn", put_sales_return, SLSRTNPRT, false, std::string::npos, 0, 21, true,
     {{0, 0, 1, "Tillmora Test Shop"}, {0, 0, 51, "Sales Return No:    501"},
      {0, 1, 1, "12 Market Street"}, {0, 1, 51, "Date           : 03/15/26"},
      {0, 2, 1, kCityLine},
      {0, 4, 1, "Customer Name & Address: Ann Buyer"}, {0, 5, 26, "1 Elm Road"}, {0, 6, 26, "Flat 2"},
      {0, 7, 26, kCityLine}, {0, 8, 26, "555-0101"},
      {0, 9, 1, std::string(79, '-')},
      {0, 10, 1, " Item Code      Item Name/Serial Number     Qty.    Rate    Disc%   Ext. Amt"},
      {0, 11, 1, std::string(79, '-')},
      {0, 12, 2, "AB01WIDGET    Blue widget"}, {0, 12, 43, "   2.00    10.00   0.00      20.00"},
      {0, 13, 2, "CD02GADGET    Red gadget"}, {0, 13, 43, "   3.00     4.50  10.00      12.15"},
      {0, 14, 66, std::string(11, '-')},
      {0, 15, 41, "Sub Total"}, {0, 15, 65, ":      32.15"},
      {0, 16, 41, "Add: Tax @  8.25%"}, {0, 16, 65, ":       2.65"},
      {0, 18, 41, "Sales Return Amount"}, {0, 18, 65, ":      34.80"},
      {0, 19, 66, std::string(11, '=')},
      {0, 20, 36, "Page #:   1"}}},
    {"Rma", put_rma, RMAPRT, false, std::string::npos, 0, 26, true,
     {{0, 0, 1, "Tillmora Test Shop"}, {0, 0, 55, "RMA Seq No:    601"},
      {0, 1, 55, "RMA No    : R-100"}, {0, 2, 1, kCityLine}, {0, 2, 55, "Date      : 03/15/26"},
      {0, 4, 1, "Vendor Name :"}, {0, 4, 41, "Customer Name :"},
      {0, 5, 1, "Vera Vendor"}, {0, 5, 41, "Ann Buyer"},
      {0, 6, 1, "Parts Supply Inc"}, {0, 6, 41, "Buyer & Co"},
      {0, 7, 1, "400 Industrial Way"}, {0, 7, 41, "1 Elm Road"},
      {0, 8, 1, "Unit 7"}, {0, 8, 41, "Flat 2"},
      {0, 9, 1, "Chicago         IL 60601"}, {0, 9, 41, kCityLine},
      {0, 10, 1, "312-555-0303    Ext: 42"}, {0, 10, 41, "555-0101"},
      {0, 12, 1, "REMARKS : Screen flickers"}, {0, 13, 11, "Under warranty"},
      {0, 19, 11, "Item Code     Item Name                Serial Number   Qty"},
      {0, 22, 11, "AB01WIDGET"}, {0, 22, 24, "Blue widget"}, {0, 22, 50, "SN123"}, {0, 22, 66, "   1"},
      {0, 23, 11, "CD02GADGET"}, {0, 23, 24, "Red gadget"}, {0, 23, 66, "   2"},
      {0, 24, 1, ""}, {0, 25, 1, "Action Desired : Repair or replace"}}},
    {"WorkOrder", put_work_order, WOPRT, true, std::string::npos, 0, 34, true,
     {{0, 0, 1, "Tillmora Test Shop"}, {0, 0, 53, "Work Order No  :   701"},
      {0, 1, 53, "Work Order Date:03/15/26"}, {0, 2, 1, kCityLine},
      {0, 4, 1, "Customer Name: Ann Buyer"}, {0, 5, 16, "Buyer & Co"}, {0, 6, 16, "1 Elm Road"},
      {0, 7, 16, "Flat 2"}, {0, 8, 16, kCityLine},
      {0, 9, 1, "Work Phone : 555-0101"}, {0, 9, 41, "Home Phone : 555-9999"},
      {0, 11, 1, "ITEM RECEIVED:"}, {0, 12, 5, "One laptop"},
      {0, 16, 1, "PROBLEM :"}, {0, 17, 5, "Does not start"},
      {0, 21, 1, "SOLUTION:"}, {0, 22, 5, "New power supply"},
      {0, 28, 9, std::string(63, '-')},
      {0, 29, 9, "Item Code           Description                     Qty"},
      {0, 30, 9, std::string(63, '-')},
      {0, 31, 9, "AB01WIDGET"}, {0, 31, 29, "Blue widget"}, {0, 31, 62, "   2.00"},
      {0, 32, 9, "CD02GADGET"}, {0, 32, 29, "Red gadget"}, {0, 32, 62, "   3.00"},
      {0, 33, 9, std::string(63, '-')}}},
};

class DocumentsLayout : public Documents, public ::testing::WithParamInterface<DocumentCase> {};

TEST_P(DocumentsLayout, PrintsTheHeaderBlockLinesAndTotalsOfTheDocument) {
  const DocumentCase& c = GetParam();
  company();
  masters();
  c.put(0);
  print_document(c.print, c.confirm);
  const std::string bytes = printed();
  const Pages pages = split_pages(bytes);
  ASSERT_EQ(pages.size(), 1u);
  // Not fatal, so a wrong line count is reported together with the spots that moved, which usually
  // shows where a line was added or lost.
  EXPECT_EQ(pages[0].size(), c.lines);
  if (c.heading_from != std::string::npos) {
    // The second condition stops the loop at the end of a page that is too short, which the length
    // check above has already reported.
    for (std::size_t i = 0; i < c.heading_lines && c.heading_from + i < pages[0].size(); ++i)
      EXPECT_EQ(pages[0][c.heading_from + i], centred(kHead[i])) << "heading line " << i + 1;
  }
  expect_spots(pages, c.spots);
  // back() must not be called on an empty string, so output that is empty counts as having no form
  // feed.
  EXPECT_EQ(!bytes.empty() && bytes.back() == '\f', c.form_feed);
  EXPECT_EQ(bytes.find("99.00"), std::string::npos) << "the next document's line is not printed";
  // This matters for the packing slip, which is printed from the invoice lines, one of which has
  // this note. The other documents' lines are stored without a note.
  EXPECT_EQ(bytes.find("Handle with care"), std::string::npos) << "only the invoice prints the notes";
}

INSTANTIATE_TEST_SUITE_P(Documents, DocumentsLayout, ::testing::ValuesIn(kDocumentCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Documents with many lines: those that the report layer pages repeat their page header on every
// page; the others run on.
struct LongCase {
  const char* name;
  void (*put)(int lines);
  void (*print)();
  bool confirm;
  int lines;
  // One entry for each expected page, so the size of the list is also the expected number of
  // pages.
  std::vector<std::size_t> page_lengths;
  std::vector<Spot> spots;
};

const LongCase kLongCases[] = {
    {"PackingSlipTwentyItemsAPage", put_packing_slip, PCKSLP, false, 25, {62, 47},
     {{0, 48, 60, "   20.00"}, {0, 49, 2, std::string(77, '-')},
      {1, 3, 1, centred(kHead[2])}, {1, 8, 28, "|  Invoice No  :    101    |"},
      {1, 26, 10, "|      Item Code      |        Item Name         |    Qty.    |"},
      {1, 29, 60, "   21.00"}, {1, 33, 60, "   25.00"}, {1, 34, 2, std::string(77, '-')}}},
    {"SalesReturnFortySevenLinesAPage", put_sales_return, SLSRTNPRT, false, 50, {60, 22},
     {{0, 58, 43, "  47.00"}, {0, 59, 36, "Page #:   1"},
      {1, 0, 51, "Sales Return No:    501"}, {1, 4, 1, "Customer Name & Address: Ann Buyer"},
      {1, 10, 1, " Item Code      Item Name/Serial Number"},
      {1, 12, 43, "  48.00"}, {1, 14, 43, "  50.00"}, {1, 16, 41, "Sub Total"}, {1, 16, 65, ":   1,275.00"},
      {1, 21, 36, "Page #:   2"}}},
    {"QuotationRunsOn", put_quotation, QUOPRT, false, 70, {104}, {{0, 91, 44, "  70.00"}}},
    {"SalesOrderRunsOn", put_sales_order, SOPRT, false, 70, {107}, {{0, 91, 48, "  70.00"}}},
    {"PurchaseOrderRunsOn", put_purchase_order, POPRT, false, 70, {94}, {{0, 86, 52, "  70.00"}}},
    {"RmaRunsOn", put_rma, RMAPRT, false, 70, {94}, {{0, 91, 66, "  70"}}},
    {"WorkOrderRunsOn", put_work_order, WOPRT, true, 70, {102}, {{0, 100, 62, "  70.00"}}},
};

class DocumentsLong : public Documents, public ::testing::WithParamInterface<LongCase> {};

TEST_P(DocumentsLong, PagesAsItsLayoutSays) {
  const LongCase& c = GetParam();
  company();
  masters();
  c.put(c.lines);
  print_document(c.print, c.confirm);
  const Pages pages = printed_pages();
  // Fatal, because the loop below indexes page_lengths by the number of printed pages.
  ASSERT_EQ(pages.size(), c.page_lengths.size());
  for (std::size_t i = 0; i < pages.size(); ++i) EXPECT_EQ(pages[i].size(), c.page_lengths[i]) << "page " << i;
  expect_spots(pages, c.spots);
}

INSTANTIATE_TEST_SUITE_P(Documents, DocumentsLong, ::testing::ValuesIn(kLongCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Documents, ADocumentWithoutLinesPrintsItsHeadingAndTotalsOfZero) {
  company();
  masters();
  invoice();
  INV.INVAMT = 5.0;  // as the line table leaves an invoice without lines: its shipping
  INVPRT();
  Pages pages = printed_pages();
  ASSERT_EQ(pages.size(), 1u);
  // The totals follow the column heads at once: the subtotal is 0, the amount the shipping.
  expect_spots(pages, {{0, 7, 28, "|  Invoice No  :    101    |"},
                       {0, 30, 55, "Total    :"}, {0, 30, 71, "      0.00"},
                       {0, 32, 72, "     0.00"}, {0, 35, 71, "      5.00"},
                       {0, 51, 5, std::string(75, '-')}});
  // The invoice's output is removed first, so that what is read next is the quotation alone.
  std::filesystem::remove("printed.txt");
  put_quotation(0);
  // put_quotation(0) adds the two example lines, so they are erased here. The walk goes through
  // the whole file by this key and takes the line of quotation 202 with it, leaving no lines at
  // all.
  ASSERT_EQ(files::QOITM.set(QOI_QUONOKEY), 0);
  while (files::QOITM.next() == 0) ASSERT_EQ(files::QOITM.erase(), 0);
  QUOPRT();
  pages = printed_pages();
  ASSERT_EQ(pages.size(), 1u);
  expect_spots(pages, {{0, 6, 4, "Quotation No:    201"}, {0, 23, 43, "Sub Total"}, {0, 23, 67, ":       0.00"},
                       {0, 27, 43, "Invoice Amount"}, {0, 27, 67, ":       5.00"}});
}

// ---- the work order's readiness window ----

TEST_F(Documents, TheWorkOrderAsksForThePrinterAndEscPrintsNothing) {
  company();
  masters();
  put_work_order(0);
  // The function in the key list runs as a step of its own before ESC is given, so it sees the
  // window while it is still open and waiting.
  run(WOPRT, {[] {
                EXPECT_EQ(at(12, 25, 32), "Make sure Your printer is ready.");
                EXPECT_EQ(at(13, 25, 33), "You can not print this to screen.");
                EXPECT_EQ(at(14, 25, 33), "ESC - Exit.     Enter - Continue.");
                EXPECT_EQ(screen::attr_at(12, 25), 0x5F);
              },
              ESC});
  EXPECT_FALSE(std::filesystem::exists("printed.txt"));
  EXPECT_FALSE(on_screen("Make sure")) << "the window is closed";
}

TEST_F(Documents, TheWorkOrderGoesToThePrinterEvenWhenPrintingToTheScreen) {
  company();
  masters();
  put_work_order(0);
  // Both settings would send another document to the report file. The work order is expected in
  // printed.txt all the same, with the 34 lines of its layout case, and REPORTDEVICE must be
  // unchanged afterwards.
  PRINTTOSCREEN = "Y";
  REPORTDEVICE = "DEVICE.PRN";
  run(WOPRT, {ENTER});  // no routing menu follows
  EXPECT_EQ(split_pages(printed())[0].size(), 34u);
  EXPECT_FALSE(std::filesystem::exists(report()));
  EXPECT_EQ(REPORTDEVICE, "DEVICE.PRN");
}

// ---- the customer receipt ----

struct ReceiptCase {
  const char* name;
  const char* mode;
  // The mode is right-aligned in seven columns, so "CASH" has three blanks in front. A mode that
  // is not recognised prints seven blanks, not its code.
  const char* shown;
};

class DocumentsReceipt : public Documents, public ::testing::WithParamInterface<ReceiptCase> {};

TEST_P(DocumentsReceipt, OnePageWithTheCustomerTheAmountAndThePaymentMode) {
  company();
  masters();
  // The receipt is not added to a file; RECPRT prints what is in REC and looks up the customer by
  // its code.
  CLEAR(REC);
  REC.RECDNO = 801;
  REC.DT = the_date();
  REC.CSTCD = "C1";
  REC.AMTRECD = 1250;
  REC.CHQAMT = 1250;
  REC.INVNO = 101;
  REC.CHQNO = "4711";
  REC.CHK_CASH = GetParam().mode;
  RECPRT();
  const std::string bytes = printed();
  const Pages pages = split_pages(bytes);
  ASSERT_EQ(pages.size(), 1u);
  EXPECT_EQ(pages[0].size(), 38u);
  EXPECT_EQ(bytes.find('\f'), std::string::npos) << "the receipt has no closing form feed";
  for (std::size_t i = 0; i < 4 && i < pages[0].size(); ++i) EXPECT_EQ(pages[0][i], "");
  for (std::size_t i = 0; i < 4 && 4 + i < pages[0].size(); ++i) EXPECT_EQ(pages[0][4 + i], centred(kHead[i]));
  expect_spots(pages, {{0, 9, 2, std::string(77, '-')},
                       {0, 10, 4, "Receipt No  :     801"}, {0, 10, 64, "Date: 03/15/26"},
                       {0, 11, 2, std::string(77, '-')},
                       {0, 13, 4, "Received From   : Ann Buyer"}, {0, 14, 22, "Buyer & Co"},
                       {0, 15, 22, "1 Elm Road"}, {0, 16, 22, "Flat 2"}, {0, 17, 22, kCityLine},
                       {0, 18, 22, "555-0101"},
                       {0, 20, 4, "Amount Received :   1,250.00"}, {0, 20, 36, "Towards Invoice #    :     101"},
                       {0, 22, 4, std::string("Mode of Payment : ") + GetParam().shown},
                       {0, 22, 36, "Check# / ChargeCard# : 4711"},
                       {0, 24, 2, std::string(77, '-')},
                       {0, 27, 4, "Signature :"}, {0, 27, 50, "Date:"},
                       {0, 28, 4, std::string(30, '_')}, {0, 28, 50, std::string(20, '_')}});
}

INSTANTIATE_TEST_SUITE_P(Modes, DocumentsReceipt,
                         ::testing::Values(ReceiptCase{"Cash", "C", "   CASH"}, ReceiptCase{"Check", "K", "  CHECK"},
                                           ReceiptCase{"Charge", "G", " CHARGE"}, ReceiptCase{"Unknown", "X", "       "}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- control codes in the company texts ----

// HEAD1 asks for double width: straight to the port the escapes become the current printer's
// strings (nothing for a printer without them); in the report file they stay for the copy.
struct ControlCase {
  const char* name;
  const char* printer;
  bool to_screen;
  std::string first_heading;  // the bytes between the centring blanks
};

class DocumentsControlCodes : public Documents, public ::testing::WithParamInterface<ControlCase> {};

TEST_P(DocumentsControlCodes, AreReplacedOnTheWayToThePrinterOnly) {
  const ControlCase& c = GetParam();
  company();
  masters();
  // company() leaves PRM cleared, so the stored record is read back before HEAD1 is changed.
  // Writing the cleared buffer would lose the other heading and footing texts.
  ASSERT_EQ(files::PRMMST.get(1), 0);
  PRM.HEAD1 = control_code(7) + "ACME" + control_code(8);
  ASSERT_EQ(files::PRMMST.put(), 0);
  // Both printers are on file in each case, and CURPRINTER alone decides which one's strings are
  // used.
  for (const char* id : {"DOUBLE", "PLAIN"}) {
    CLEAR(PRN);
    PRN.ID = id;
    // id is a plain character pointer, and == on two of those would compare addresses; making one
    // side a std::string compares the text. PLAIN keeps its strings cleared, so its escapes turn
    // into nothing.
    if (id == std::string("DOUBLE")) {
      PRN.DBW_BEGX = "[W]";
      PRN.DBW_ENDX = "[w]";
    }
    ASSERT_EQ(files::RP3PNTR.add(), 0);
  }
  CURPRINTER = c.printer;
  invoice();
  two_invoice_lines();
  // 8 bytes of heading centred in 75 columns from column 4: 36 blanks in front, 34 behind.
  const std::string want = std::string(36, ' ') + c.first_heading + std::string(34, ' ');
  if (c.to_screen) {
    PRINTTOSCREEN = "Y";
    run(INVPRT, {[&] { EXPECT_EQ(split_pages(read_file(report()))[0][1], want); }, ESC});
    EXPECT_FALSE(std::filesystem::exists("printed.txt"));
  } else {
    run(INVPRT, {});
    EXPECT_EQ(printed_pages()[0][1], want);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Printers, DocumentsControlCodes,
    ::testing::Values(ControlCase{"APrinterWithTheStrings", "DOUBLE", false, "[W]ACME[w]"},
                      ControlCase{"APrinterWithoutThem", "PLAIN", false, "ACME"},
                      ControlCase{"TheReportFileKeepsTheEscapes", "DOUBLE", true,
                                  control_code(7) + "ACME" + control_code(8)}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
