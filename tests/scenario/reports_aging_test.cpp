// The agings, the customer statements and the open invoices and unpaid purchases, run from their
// selection windows to a port pointed at a file (or routed to a disk file), on documents dated
// around today.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "files/dates.h"
#include "masters_fixture.h"
#include "reports/aging.h"
#include "scenario/reports_routing_fixture.h"
#include "screen/help.h"
#include "screen/memory_backend.h"
#include "support/help_topics.h"
#include "support/rows.h"

using namespace tillmora;
using namespace tillmora::testing;

namespace {

// The tests write documents whose dates are counted back from today, run a report with the keys
// for its selection window, and then take the printed text apart by line, page and column.
// AgingData supplies the documents, Aging points LPT1 at a file, Statements adds a finance rate,
// and AgingRouted sends the same data through the routing menu. Expected amounts are padded to
// their field width, so a check covers position as well as value. Report selections are reset
// before each test, and the output is read again from disk at each check, so it has to follow the
// run.
std::string right(const std::string& s, std::size_t width) {
  return s.size() >= width ? s : std::string(width - s.size(), ' ') + s;
}
std::string blanks(std::size_t n) { return std::string(n, ' '); }

// The lines of a report's text; a form feed stays at the start of the line after it.
std::vector<std::string> lines_of(const std::string& bytes) {
  std::vector<std::string> out;
  std::size_t start = 0;
  // Splits at CR LF and keeps empty lines between two breaks, so "a", an empty line and "b" come
  // back as three entries. Line positions in the checks depend on this.
  for (std::size_t at; (at = bytes.find("\r\n", start)) != std::string::npos; start = at + 2)
    out.push_back(bytes.substr(start, at - start));
  // Text after the last line break counts as a line, but a final break does not produce an extra
  // empty one.
  if (start < bytes.size()) out.push_back(bytes.substr(start));
  return out;
}

// The pages of a report: the text between form feeds (the last one, after the final form feed,
// is left out when it is empty).
std::vector<std::string> pages_of(const std::string& bytes) {
  std::vector<std::string> out;
  std::size_t start = 0;
  // A form feed ends a page, so "A\fB\f" and "A\fB" both give two pages.
  for (std::size_t at; (at = bytes.find('\f', start)) != std::string::npos; start = at + 1)
    out.push_back(bytes.substr(start, at - start));
  if (start < bytes.size()) out.push_back(bytes.substr(start));
  return out;
}

// The text of a field: `width` characters from column `col`.
std::string field(const std::string& line, int col, int width) {
  // Report columns count from 1, string positions from 0.
  const std::size_t at = static_cast<std::size_t>(col - 1);
  // Printed lines may be shorter than the column asked for. substr throws when it starts beyond
  // the end, so such a field is taken as empty and then padded.
  std::string s = at < line.size() ? line.substr(at, static_cast<std::size_t>(width)) : "";
  // The result is padded to the full width, so field("abc", 3, 4) gives "c" and three blanks and
  // can be compared with a blank field.
  return s + blanks(static_cast<std::size_t>(width) - s.size());
}

// Holds no test base class of its own, so it can be combined with either fixture. The files it
// writes to must already have been set up by that fixture.
class AgingData {
 public:
  // Taken once for each test object, so the dates written and the dates expected count from the
  // same day. Dates are day numbers, and now - 30 is simply thirty days ago.
  const int32_t now = today();

  static void customer(const char* cd, const char* name) {
    CLEAR(CST);
    CST.CD = cd;
    CST.NAME = name;
    CST.CONM = std::string(name) + " Ltd";
    CST.ADD1 = "1 Elm Road";
    CST.ADD2 = "Flat 2";
    CST.CITY = "Springfield";
    CST.STATE = "IL";
    CST.ZIP = "62701";
    CST.WRKPHONE = "555-0100";
    CST.HOMEPHONE = "555-0199";
    ASSERT_EQ(files::CSTMST.add(), 0) << ERROR();
  }
  // An invoice as the invoice form leaves it: INV:AMTPAID is the sum of its receipts, the
  // deposit's own receipt included, and INV:AMTRET the amount of its return.
  void invoice(int no, const char* cst, int age, double amount, std::initializer_list<double> receipts = {},
               double deposit = 0, double returned = 0) {
    double paid = 0;
    // The deposit is written as a receipt as well as on the invoice. An invoice of 500 with
    // receipts {150}, deposit 100 and return 50 gets receipts of 100 and 150, AMTPAID 250 and
    // AMTRET 50, which leaves 200 due.
    if (deposit != 0) receipt(no, cst, deposit);
    paid += deposit;
    for (double r : receipts) {
      receipt(no, cst, r);
      paid += r;
    }
    if (returned != 0) {
      CLEAR(SRE);
      // The return borrows the invoice number as its own, which keeps it unique because an invoice
      // gets at most one return here.
      SRE.SRNO = no;
      SRE.INVNO = no;
      SRE.CSTCD = cst;
      SRE.SREAMT = returned;
      ASSERT_EQ(files::SRETURN.add(), 0) << ERROR();
    }
    CLEAR(INV);
    INV.INVNO = no;
    INV.DATE = now - age;
    INV.CSTCD = cst;
    INV.INVAMT = amount;
    INV.AMTPAID = paid;
    INV.DEPOSIT = deposit;
    INV.AMTRET = returned;
    ASSERT_EQ(files::INVOICE.add(), 0) << ERROR();
  }
  static void receipt(int invno, const char* cst, double amount) {
    // Receipt numbers run on across the tests of one process. They need only be unique, so no
    // check may rely on their value.
    static int number = 0;
    CLEAR(REC);
    REC.RECDNO = ++number;
    REC.INVNO = invno;
    REC.CSTCD = cst;
    REC.AMTRECD = amount;
    REC.CHQAMT = amount;
    ASSERT_EQ(files::RECD.add(), 0) << ERROR();
  }
  // The term is in days and decides when a purchase falls due, counted from its date.
  static void vendor(const char* cd, const char* name, int term) {
    CLEAR(VND);
    VND.CD = cd;
    VND.NAME = name;
    VND.WRKPHONE = "555-0200";
    VND.PAYTERM = term;
    ASSERT_EQ(files::VNDMST.add(), 0) << ERROR();
  }
  // A purchase with its payments; PUR:AMTPAID is their sum.
  void purchase(int no, const char* vnd, int age, double amount, std::initializer_list<double> payments = {}) {
    // Payments have their own running number, separate from the receipts.
    static int number = 0;
    double paid = 0;
    for (double p : payments) {
      CLEAR(PAY);
      PAY.PAYNO = ++number;
      PAY.PURNO = no;
      PAY.VNDCD = vnd;
      PAY.AMTPAID = p;
      ASSERT_EQ(files::PAYMENT.add(), 0) << ERROR();
      paid += p;
    }
    CLEAR(PUR);
    PUR.PURNO = no;
    PUR.VNDCD = vnd;
    PUR.DT = now - age;
    PUR.PURAMT = amount;
    PUR.AMTPAID = paid;
    // The purchase is added after its payments, once their sum is known.
    ASSERT_EQ(files::PURCHASE.add(), 0) << ERROR();
  }
  // Creates the parameter file and adds its one record, so a test calls this once and before the
  // report that needs the rate.
  static void finance_rate(int percent) {
    ASSERT_EQ(files::PRMMST.create(), 0);
    ASSERT_EQ(files::PRMMST.share(), 0);
    CLEAR(PRM);
    PRM.FINRATE = percent;
    ASSERT_EQ(files::PRMMST.add(), 0);
  }
};

// Reports sent straight to LPT1, which PORTS.CFG points at printed.txt.
class Aging : public ProcedureTest, public AgingData {
 protected:
  void SetUp() override {
    ProcedureTest::SetUp();
    // The stream is a temporary that closes at the end of the statement, so the settings are on
    // disk before a report looks for its port.
    std::ofstream("PORTS.CFG") << "LPT1 = printed.txt\n";
    // With print to screen off, reports skip the routing menu and the scripts need no keys for it.
    PRINTTOSCREEN = "N";
    reset_report_selections();
  }
  static std::string printed() {
    // Binary mode keeps the CR LF pairs that lines_of splits on. If nothing was printed the file
    // does not open and the result is empty.
    std::ifstream in("printed.txt", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  static std::vector<std::string> printed_lines() { return lines_of(printed()); }
  // The first printed line that holds `text` (empty when none does).
  static std::string line_with(const std::string& text) {
    // The first match wins, so the text searched for has to be specific enough not to hit a
    // heading above the wanted line.
    for (const std::string& l : printed_lines())
      if (l.find(text) != std::string::npos) return l;
    return "";
  }
  // Counts lines that hold the text, not occurrences, so two on one line count once.
  static int count_of(const std::string& text) {
    int n = 0;
    for (const std::string& l : printed_lines())
      if (l.find(text) != std::string::npos) ++n;
    return n;
  }
  // A document row: its number right-aligned in `width` columns from `col`.
  static std::string row_of(int no, int col, int width) {
    // Besides the number itself, the columns before it must be blank. This keeps a page number or
    // an amount that ends in the same digits from passing for a document row.
    for (const std::string& l : printed_lines())
      if (field(l, col, width) == right(std::to_string(no), static_cast<std::size_t>(width)) &&
          (col == 1 || field(l, 1, col - 1) == blanks(static_cast<std::size_t>(col - 1))))
        return l;
    return "";
  }
  std::string date(int age) const { return format_mmddyy(now - age); }
};

// ---------------------------------------------------------------------------------------------
// Receivables aging.

const int kBracketCols[] = {21, 34, 47, 60};

TEST_F(Aging, ReceivablesFallIntoTheirBracketAtTheBoundariesTheOtherColumnsBlank) {
  customer("C1", "Ann Buyer");
  struct Case {
    int no, age, bracket;
    double amount;
    const char* shown;
  };
  // Both edges of each closed bracket are covered: 0 and 30, 31 and 60, 61 and 90, then 91 for the
  // open one. The amounts add up to 100, 200, 300 and 400, so the shares of 1,000 come out as even
  // percentages.
  const Case cases[] = {{1, 0, 1, 40, "40.00"},    {2, 30, 1, 60, "60.00"},     {3, 31, 2, 50, "50.00"},
                        {4, 60, 2, 150, "150.00"}, {5, 61, 3, 100, "100.00"},   {6, 90, 3, 200, "200.00"},
                        {7, 91, 4, 400, "400.00"}};
  for (const Case& c : cases) invoice(c.no, "C1", c.age, c.amount);
  // This report has no selection window, so it runs without keys.
  run(ARREPORT, {});
  for (const Case& c : cases) {
    const std::string row = row_of(c.no, 2, 7);
    ASSERT_FALSE(row.empty()) << "invoice " << c.no;
    EXPECT_EQ(field(row, 11, 8), date(c.age));
    // An amount must appear in its own bracket and the other three must be blank, not zero.
    for (int b = 1; b <= 4; ++b)
      EXPECT_EQ(field(row, kBracketCols[b - 1], 9), b == c.bracket ? right(c.shown, 9) : blanks(9))
          << "invoice " << c.no << " aged " << c.age << ", bracket " << b;
  }
  EXPECT_EQ(line_with("SUB TOTAL :"),
            cols({{5, "SUB TOTAL :"}, {18, right("$100.00", 12)}, {31, right("$200.00", 12)},
                   {44, right("$300.00", 12)}, {57, right("$400.00", 12)}}));
  EXPECT_EQ(line_with("TOTAL ACCOUNTS RECEIVABLE AGING"),
            cols({{20, "TOTAL ACCOUNTS RECEIVABLE AGING  AMOUNT :"}, {67, right("$1,000.00", 14)}}));
  EXPECT_EQ(line_with("TOTAL AMOUNT DUE :"),
            cols({{17, "TOTAL AMOUNT DUE :"}, {41, right("$1,000.00", 14)}, {65, "100%"}}));
  // The first label starts one column further right than the others, because it is one character
  // shorter and the labels end together.
  const struct {
    const char* label;
    int col;
    const char* amount;
    const char* percent;
  } summary[] = {{"0 -  30", 20, "$100.00", "10.00"}, {"31 -  60", 19, "$200.00", "20.00"},
                 {"61 -  90", 19, "$300.00", "30.00"}, {"90 + days", 19, "$400.00", "40.00"}};
  // The search text includes the blanks before the label, which keeps it from matching the column
  // headings that use similar words.
  for (const auto& s : summary)
    EXPECT_EQ(line_with(cols({{s.col, s.label}})), cols({{s.col, s.label}, {43, right(s.amount, 12)}, {63, right(s.percent, 6)}, {69, "%"}}));
  // The customer's name before the first invoice, its total after the last.
  EXPECT_EQ(line_with("* Ann"), cols({{1, "*"}, {3, "Ann Buyer"}, {32, " "}}));
  // The customer's total has neither dollar sign nor thousands comma, which tells it apart from
  // the report totals of the same amount.
  EXPECT_EQ(line_with("1000.00"), cols({{68, right("1000.00", 12)}}));
}

TEST_F(Aging, ReceivablesCountTheDepositOnceAndTheReturnAndPrintOnlyWhatIsDue) {
  customer("C1", "Ann Buyer");
  customer("C2", "Bob Payer");
  invoice(10, "C1", 10, 500, {150}, 100, 50);  // 500 - 250 received (the deposit's 100 among it) - 50
  invoice(11, "C1", 10, 100, {120});           // overpaid: nothing due
  invoice(12, "C2", 40, 80, {80});             // paid: the customer has nothing due
  invoice(13, "C9", 45, 70);                   // a customer not on file
  run(ARREPORT, {});
  // If the deposit were taken off again on top of the receipts, 100.00 would show here.
  EXPECT_EQ(field(row_of(10, 2, 7), 21, 9), right("200.00", 9));
  EXPECT_EQ(row_of(11, 2, 7), "");
  EXPECT_EQ(row_of(12, 2, 7), "");
  EXPECT_EQ(count_of("Bob"), 0) << "no customer row for a customer with nothing due";
  // At 45 days the invoice belongs to the second bracket, and it is still reported although its
  // customer code is unknown.
  EXPECT_EQ(field(row_of(13, 2, 7), 34, 9), right("70.00", 9));
  EXPECT_EQ(count_of(cols({{1, "*"}, {32, " "}})), 1) << "a customer not on file prints a blank name";
  // The subtotals hold only 200 and 70. The overpaid invoice must not reduce them by its 20.
  EXPECT_EQ(line_with("SUB TOTAL :"),
            cols({{5, "SUB TOTAL :"}, {18, right("$200.00", 12)}, {31, right("$70.00", 12)},
                   {44, right("$0.00", 12)}, {57, right("$0.00", 12)}}));
  EXPECT_EQ(field(line_with("TOTAL AMOUNT DUE :"), 41, 14), right("$270.00", 14));
  EXPECT_EQ(field(line_with("90 + days"), 63, 6), "  0.00");
}

TEST_F(Aging, ReceivablesPagesCarryTheHeaderAndEndInAnEmptyLineAndAFormFeed) {
  customer("C1", "Ann Buyer");
  // Sixty rows are more than one page can hold, as the body takes 49 lines, and they fit within
  // two.
  for (int no = 1; no <= 60; ++no) invoice(no, "C1", 5, 10);
  run(ARREPORT, {});
  const std::vector<std::string> pages = pages_of(printed());
  ASSERT_EQ(pages.size(), 2u);
  for (std::size_t p = 0; p < pages.size(); ++p) {
    const std::vector<std::string> lines = lines_of(pages[p]);
    ASSERT_GE(lines.size(), 10u);
    EXPECT_EQ(lines[1], cols({{24, "ACCOUNTS RECEIVABLE AGING REPORT"}}));
    // The page number is three wide and counts from 1, while p counts from 0.
    EXPECT_EQ(lines[2], cols({{1, "DATE :"}, {8, format_mmddyy(now)}, {68, "Page #:"}, {76, right(std::to_string(p + 1), 3)}}));
    EXPECT_EQ(lines[7], "Invoice# | Date     |  0 - 30  |   31 - 60 |  61 -  90 |  90 + DAYS | Amount due");
    EXPECT_EQ(lines.back(), "") << "the footer: an empty line before the form feed";
  }
  // The first page is full, 10 + 49 + 1 = 60 lines. The second is shorter, so its length is not
  // checked.
  EXPECT_EQ(lines_of(pages[0]).size(), 10u + 49u + 1u) << "header, a full body, the footer";
  EXPECT_NE(pages[1].find("SUB TOTAL :"), std::string::npos);
}

TEST_F(Aging, NothingDueGivesZeroTotalsAndPercentages) {
  customer("C1", "Ann Buyer");
  // A fully paid invoice makes the grand total zero. The percentages divide by that total, so this
  // case must print 0.00 and not fail.
  invoice(1, "C1", 5, 10, {10});
  run(ARREPORT, {});
  EXPECT_EQ(count_of("* Ann"), 0);
  EXPECT_EQ(field(line_with("TOTAL AMOUNT DUE :"), 41, 14), right("$0.00", 14));
  EXPECT_EQ(line_with(cols({{20, "0 -  30"}})), cols({{20, "0 -  30"}, {43, right("$0.00", 12)}, {63, "  0.00"}, {69, "%"}}));
}

// ---------------------------------------------------------------------------------------------
// Payables aging.

TEST_F(Aging, CurrentPayablesAgeByTheDaysLeftOfTheTermAndLeaveOutWhatIsPastIt) {
  // The bracket follows the days left, term minus age. With a term of 30, an age of 20 leaves 10
  // days and falls in the first bracket, and an age of 19 leaves 11 and falls in the second.
  vendor("V1", "Vera Vendor", 30);
  vendor("V2", "Will Vendor", 45);
  struct Case {
    int no;
    const char* vnd;
    int age, bracket;  // bracket 0: not on the report
    const char* shown;
  };
  const Case cases[] = {{1, "V1", 20, 1, "10.00"},  // due in exactly 10 days
                        {2, "V1", 19, 2, "11.00"},  // 11 days
                        {3, "V1", 10, 2, "20.00"},  // 20 days
                        {4, "V1", 9, 3, "21.00"},   // 21 days
                        {5, "V1", 0, 3, "30.00"},   // 30 days
                        {6, "V1", 31, 0, ""},       // past its term
                        {7, "V2", 0, 4, "45.00"},   // 45 days
                        {8, "V2", 44, 1, "60.00"}}; // one day left, 40.00 of 100.00 paid
  for (const Case& c : cases) {
    // Case 8 alone is partly paid. Its column must show the balance of 60.00, not the 100.00 of
    // the bill.
    if (c.no == 8)
      purchase(c.no, c.vnd, c.age, 100, {40});
    else
      purchase(c.no, c.vnd, c.age, c.bracket ? std::stod(c.shown) : 99);
  }
  // Four ENTERs accept the proposed kind of report and the three limits as they stand.
  run(APREPORT, {[] {
                   EXPECT_EQ(at(13, 17, 5), "PRINT");
                   EXPECT_EQ(at(13, 47, 14), "Current / Past");
                   EXPECT_EQ(at(16, 48, 3), " 10");
                   EXPECT_EQ(at(18, 48, 3), " 30");
                 },
                 ENTER, ENTER, ENTER, ENTER});
  for (const Case& c : cases) {
    const std::string row = row_of(c.no, 1, 7);
    if (c.bracket == 0) {
      EXPECT_EQ(row, "") << "purchase " << c.no;
      continue;
    }
    ASSERT_FALSE(row.empty()) << "purchase " << c.no;
    EXPECT_EQ(field(row, 10, 8), date(c.age));
    for (int b = 1; b <= 4; ++b)
      EXPECT_EQ(field(row, kBracketCols[b - 1], 9), b == c.bracket ? right(c.shown, 9) : blanks(9))
          << "purchase " << c.no << ", bracket " << b;
  }
  const std::vector<std::string> lines = printed_lines();
  EXPECT_EQ(lines[1], cols({{24, "ACCOUNTS PAYABLE"}, {41, "( CURRENT )"}, {53, "REPORT"}}));
  EXPECT_EQ(lines[5], cols({{1, "Vendor              |"}, {25, "   PAYABLES  DUE  IN DAYS ( CURRENT )   "},
                             {69, "| Vendor's"}}));
  // The lower bounds are not typed: each is the limit before it plus one, so 10 and 20 give 11 and
  // 21. The last column repeats the third limit with a plus sign.
  EXPECT_EQ(lines[7], cols({{1, "Purchase#  Date     | 0 -"}, {27, " 10"}, {32, "|"}, {35, " 11"}, {39, "-"},
                             {40, " 20"}, {44, "|"}, {47, " 21"}, {51, "-"}, {53, " 30"}, {56, "|"}, {59, " 30"},
                             {63, "+ Days| Amount due"}}));
  EXPECT_EQ(count_of("* Vera Vendor"), 1);
  // First bracket 10 + 60, second 11 + 20, third 21 + 30, fourth 45. Together they make 197.00.
  EXPECT_EQ(line_with("SUB TOTAL :"),
            cols({{5, "SUB TOTAL :"}, {18, right("$70.00", 12)}, {31, right("$31.00", 12)},
                   {44, right("$51.00", 12)}, {57, right("$45.00", 12)}}));
  EXPECT_EQ(field(line_with("TOTAL ACCOUNTS PAYABLE"), 43, 11), "( CURRENT )");
  EXPECT_EQ(field(line_with("TOTAL ACCOUNTS PAYABLE"), 67, 14), right("$197.00", 14));
  // The share is 45 / 197 = 22.84 %. The blanks within the search text matter, as the column
  // heading spells its "+ Days" differently.
  EXPECT_EQ(line_with("+ days"), cols({{19, " 30"}, {23, "+ days"}, {45, right("$45.00", 12)},
                                        {63, right("22.84", 6)}, {69, "%"}}));
}

TEST_F(Aging, PastDuePayablesAgeByTheDaysOverdueWithOverpaymentsNegative) {
  // The days overdue are age minus term, so 40 days against 30 is 10 and stays in the first
  // bracket, while 41 is 11 and moves to the second.
  vendor("V1", "Vera Vendor", 30);
  purchase(1, "V1", 40, 10);          // 10 days overdue
  purchase(2, "V1", 41, 20);          // 11 days
  purchase(3, "V1", 100, 30);         // 70 days
  purchase(4, "V1", 30, 40);          // still within its term
  purchase(5, "V1", 55, 100, {150});  // overpaid, 25 days overdue
  purchase(6, "V9", 5, 60);           // a vendor not on file: a term of 0
  // The letter P selects the past-due report and moves on by itself, so three ENTERs are enough
  // for the three limits.
  run(APREPORT, {'P', ENTER, ENTER, ENTER});
  EXPECT_EQ(field(row_of(1, 1, 7), 21, 9), right("10.00", 9));
  EXPECT_EQ(field(row_of(2, 1, 7), 34, 9), right("20.00", 9));
  EXPECT_EQ(field(row_of(3, 1, 7), 60, 9), right("30.00", 9));
  // At exactly its term the purchase is 0 days overdue and is not listed.
  EXPECT_EQ(row_of(4, 1, 7), "");
  // Unlike the receivables aging, this report lists an overpayment. The 100 - 150 goes in as a
  // negative amount and lowers the totals.
  EXPECT_EQ(field(row_of(5, 1, 7), 47, 9), right("-50.00", 9));
  // With a term of 0, the age of 5 days is also the number of days overdue.
  EXPECT_EQ(field(row_of(6, 1, 7), 21, 9), right("60.00", 9));
  const std::vector<std::string> lines = printed_lines();
  EXPECT_EQ(field(lines[1], 41, 11), "(  AGING  )");
  EXPECT_EQ(field(lines[5], 25, 40), "      PAYABLES  PAST DUE  IN DAYS       ");
  // The first bracket is 10 + 60. In a negative total the minus sign stands before the dollar
  // sign.
  EXPECT_EQ(line_with("SUB TOTAL :"),
            cols({{5, "SUB TOTAL :"}, {18, right("$70.00", 12)}, {31, right("$20.00", 12)},
                   {44, right("-$50.00", 12)}, {57, right("$30.00", 12)}}));
  // 70 + 20 - 50 + 30 = 70, so the overpayment is counted in the grand total.
  EXPECT_EQ(field(line_with("TOTAL AMOUNT DUE :"), 41, 14), right("$70.00", 14));
  // Vera's total, 10 + 20 + 30 - 50, and the total of the vendor not on file.
  EXPECT_EQ(count_of(cols({{68, right("10.00", 12)}})), 1);
  EXPECT_EQ(count_of(cols({{68, right("60.00", 12)}})), 1);
}

TEST_F(Aging, PayablesLimitsMustRiseOrTheCursorStaysOnTheLimit) {
  vendor("V1", "Vera Vendor", 30);
  purchase(1, "V1", 0, 10);
  const int before = screen::beep_count();
  // A limit equal to the one before it is refused: the second 10 against the first 10, and later
  // the third 25 against the second. Each refusal beeps once and keeps the cursor on that row, and
  // nothing is printed until all three rise.
  run(APREPORT, {ENTER, ENTER, "10", ENTER,
                 [&] {
                   EXPECT_EQ(screen::beep_count(), before + 1);
                   EXPECT_EQ(screen::cursor().row, 17) << "still on the second limit";
                   EXPECT_FALSE(std::filesystem::exists("printed.txt"));
                 },
                 "25", ENTER, "25", ENTER,
                 [&] {
                   EXPECT_EQ(screen::beep_count(), before + 2);
                   EXPECT_EQ(screen::cursor().row, 18) << "still on the third limit";
                 },
                 "40", ENTER});
  // The headings follow the limits finally accepted, 10, 25 and 40, with the lower bounds 11 and
  // 26 derived from them.
  const std::string bounds = printed_lines()[7];
  EXPECT_EQ(field(bounds, 27, 3), " 10");
  EXPECT_EQ(field(bounds, 35, 3), " 11");
  EXPECT_EQ(field(bounds, 40, 3), " 25");
  EXPECT_EQ(field(bounds, 47, 3), " 26");
  EXPECT_EQ(field(bounds, 53, 3), " 40");
}

TEST_F(Aging, EscapingASelectionWindowPrintsNothing) {
  // Both documents are still owed, so a report that ran in spite of the escape would have
  // something to print.
  vendor("V1", "Vera Vendor", 30);
  purchase(1, "V1", 0, 10);
  customer("C1", "Ann Buyer");
  invoice(1, "C1", 0, 10);
  // The windows are left at different points: at once, after a first field, and with either escape
  // key. The port file is created on printing, so its absence covers all five runs.
  run(APREPORT, {ESC});
  run(APREPORT, {ENTER, CTRL_ESC});
  run(ARINVNO, {ESC});
  run(CUSTFINST, {"C1", ENTER, CTRL_ESC});
  run(APPURNO, {"1", ESC, ESC});
  EXPECT_FALSE(std::filesystem::exists("printed.txt"));
}

// ---------------------------------------------------------------------------------------------
// Customer statements.

class Statements : public Aging {
 protected:
  void SetUp() override {
    // The base set-up must run first, as finance_rate creates a file in the place it prepares.
    Aging::SetUp();
    finance_rate(2);
  }
  // A statement page: the lines between form feeds.
  static std::vector<std::string> page(std::size_t n) { return lines_of(pages_of(printed()).at(n)); }
  // Works like line_with but on the lines of one page, so that a match on another customer's
  // statement does not count.
  static std::string first(const std::vector<std::string>& lines, const std::string& text) {
    for (const std::string& l : lines)
      if (l.find(text) != std::string::npos) return l;
    return "";
  }
};

TEST_F(Statements, EachCustomerGetsAStatementWithFinanceChargesOnTheBalanceAndTotals) {
  customer("C1", "Ann Buyer");
  customer("C2", "Bob Payer");
  customer("C3", "Cy Outside");
  // The charge takes a month as 30 days: 100 x 2 % x 45 / 30 = 3.00.
  invoice(20, "C1", 45, 100);                 // 45 days at 2% a month on 100.00: 3.00
  invoice(21, "C1", 15, 300, {50}, 100, 20);  // received 150 (the deposit's 100 among it), balance 130
  invoice(22, "C2", 60, 80, {80});            // all paid
  invoice(23, "C3", 10, 50);                  // outside the range
  run(CUSTFINST, {"C1", ENTER, "C2", ENTER});
  const std::vector<std::string> pages = pages_of(printed());
  // The range C1 to C2 leaves two statements, and the grand totals take a page of their own.
  ASSERT_EQ(pages.size(), 3u) << "a statement per customer, then the grand totals";
  for (std::size_t p = 0; p < pages.size(); ++p) {
    const std::vector<std::string> lines = page(p);
    // A statement's page is filled to line 58; the grand totals' page ends after them.
    ASSERT_EQ(lines.size(), p < 2 ? 58u : 8u) << "page " << p;
    EXPECT_EQ(lines[2], cols({{22, "C U S T O M E R (S)    S T A T E M E N T"}}));
    EXPECT_EQ(lines.back(), cols({{36, "Page  #:"}, {44, "  1"}})) << "each statement numbers its own pages";
  }
  const std::vector<std::string> ann = page(0);
  EXPECT_EQ(first(ann, "Customer Code & Name:"),
            cols({{1, "Customer Code & Name:"}, {22, "C1    "}, {29, "Ann Buyer"}, {60, "W.Ph#:"}, {66, "555-0100"}, {80, " "}}));
  EXPECT_EQ(first(ann, "H.Ph#:"), cols({{29, "Ann Buyer Ltd"}, {60, "H.Ph#:"}, {66, "555-0199"}, {80, " "}}));
  EXPECT_EQ(first(ann, "Date:"), cols({{29, "1 Elm Road"}, {60, "Date:"}, {65, format_mmddyy(now)}}));
  EXPECT_EQ(first(ann, "Springfield"), cols({{29, "Springfield"}, {45, "IL"}, {48, "62701"}, {55, " "}})) << "the zip 8 wide";
  EXPECT_EQ(first(ann, "    20 "),
            cols({{1, "    20"}, {9, date(45)}, {17, "    100.00"}, {28, "      0.00"}, {39, "   100.00"},
                   {49, "      0.00"}, {60, "    100.00"}, {72, "     3.00"}}));
  // The net column is 300 - 150 = 150, and the return of 20 brings the balance to 130. The finance
  // charge is worked on that balance: 130 x 2 % x 15 / 30 = 1.30.
  EXPECT_EQ(first(ann, "    21 "),
            cols({{1, "    21"}, {9, date(15)}, {17, "    300.00"}, {28, "    150.00"}, {39, "   150.00"},
                   {49, "     20.00"}, {60, "    130.00"}, {72, "     1.30"}}));
  // Sums of the two rows above; the finance charges add up as 3.00 + 1.30.
  EXPECT_EQ(first(ann, "TOTALS   :"),
            cols({{5, "TOTALS   :"}, {15, "     400.00"}, {27, "     150.00"}, {38, "    250.00"},
                   {48, "      20.00"}, {59, "     230.00"}, {70, "       4.30"}}));
  EXPECT_EQ(first(ann, "Bob"), "");
  const std::vector<std::string> bob = page(1);
  EXPECT_NE(first(bob, "Bob Payer"), "");
  EXPECT_EQ(field(first(bob, "    22 "), 60, 10), "      0.00") << "a paid invoice is still listed";
  EXPECT_EQ(field(first(bob, "TOTALS   :"), 15, 11), "      80.00") << "a customer with all paid gets totals";
  EXPECT_EQ(printed().find("Cy Outside"), std::string::npos);
  // Bob's paid invoice adds 80 to both the amounts and the receipts, giving 480 and 230, while the
  // balance stays Ann's 230.
  EXPECT_EQ(first(page(2), "GRANDTOTALS:"),
            cols({{1, "GRANDTOTALS:"}, {14, "     480.00"}, {26, "     230.00"}, {37, "    250.00"},
                   {48, "      20.00"}, {59, "     230.00"}, {70, "       4.30"}}));
}

TEST_F(Statements, ALongStatementGoesOnWithTheNextPageNumberAndTheNextStartsAtOne) {
  customer("C1", "Ann Buyer");
  customer("C2", "Bob Payer");
  // One invoice more than a statement page holds, so that 21 alone runs over to the second page.
  for (int no = 1; no <= 21; ++no) invoice(no, "C1", 0, 10);
  invoice(30, "C2", 0, 10);
  run(CUSTFINST, {"C1", ENTER, "C2", ENTER});
  const std::vector<std::string> pages = pages_of(printed());
  ASSERT_EQ(pages.size(), 4u);
  // Page numbers start again at 1 for the second customer and for the grand totals, so only Ann's
  // second page shows 2.
  const char* const numbers[] = {"  1", "  2", "  1", "  1"};
  for (std::size_t p = 0; p < pages.size(); ++p) {
    const std::vector<std::string> lines = page(p);
    ASSERT_EQ(lines.size(), p < 3 ? 58u : 8u) << "page " << p;
    EXPECT_EQ(field(lines.back(), 44, 3), numbers[p]) << "page " << p;
  }
  EXPECT_NE(first(page(0), "    20 "), "");
  EXPECT_EQ(first(page(0), "    21 "), "");
  EXPECT_NE(first(page(1), "Ann Buyer"), "") << "the customer section again on the next page";
  EXPECT_NE(first(page(1), "    21 "), "");
  // The totals cover both pages, 21 x 10, so a page break must not reset them.
  EXPECT_EQ(field(first(page(1), "TOTALS   :"), 15, 11), "     210.00");
  EXPECT_NE(first(page(2), "Bob Payer"), "");
}

TEST_F(Statements, ACodeNotOnFileOffersTheCustomerTableAndARangeBackwardsBeeps) {
  customer("C1", "Ann Buyer");
  customer("C2", "Bob Payer");
  invoice(1, "C1", 0, 10);
  invoice(2, "C2", 0, 10);
  const int before = screen::beep_count();
  // The start is C2, and choosing C1 as the end turns the range round, which beeps twice and
  // returns to the start. The DEL keys empty a two-character code before a new one is typed.
  // Leaving the table without a choice keeps the cursor on the field.
  run(CUSTFINST, {"c2", ENTER,
                  [] { EXPECT_EQ(at(12, 33, 6), "C2    ") << "typed in upper case"; },
                  "A", ENTER,
                  [] { EXPECT_TRUE(on_screen("C U S T O M E R   L I S T")); },
                  ENTER,  // the customer nearest to A: C1
                  [&] {
                    EXPECT_EQ(at(12, 68, 6), "C1    ");
                    EXPECT_EQ(screen::beep_count(), before + 2) << "the range ends below its start";
                    EXPECT_EQ(screen::cursor().col, 33) << "back on the starting code";
                  },
                  DEL, DEL, "C1", ENTER, DEL, DEL, "C9", ENTER, ESC,  // C9 is not on file; the table is left
                  [] { EXPECT_EQ(screen::cursor().col, 68) << "the cursor stays on the code"; },
                  DEL, DEL, "C2", ENTER});
  // The corrected range C1 to C2 prints both customers, so the refused attempts left nothing
  // behind.
  EXPECT_NE(printed().find("Bob Payer"), std::string::npos);
  EXPECT_NE(printed().find("Ann Buyer"), std::string::npos);
}

// ---------------------------------------------------------------------------------------------
// Open invoices.

TEST_F(Aging, OpenInvoicesByNumberRecomputeReceiptsAndReturnsAndTotalThem) {
  customer("C1", "Ann Buyer With A Long Name");
  // The deposit equals the amount, and its receipt alone settles the invoice.
  invoice(1, "C1", 0, 200, {}, 200);          // covered by its deposit
  invoice(2, "C1", 0, 500, {150}, 100, 50);   // 500 - 250 - 50
  invoice(3, "C9", 0, 80);                    // a customer not on file
  invoice(60, "C1", 0, 90);                   // outside the range
  run(ARINVNO, {"1", ENTER, "59", ENTER});
  const std::vector<std::string> lines = printed_lines();
  EXPECT_EQ(lines[1], cols({{9, "ACCOUNT  RECEIVABLES  BY  INVOICE  NUMBER  AS  ON ["}, {61, format_mmddyy(now)}, {70, "]"}}));
  EXPECT_EQ(row_of(1, 1, 6), "");
  // The columns after the customer are amount, returned, deposit, received and balance. Received
  // already contains the deposit, so the balance is 500 - 50 - 250 = 200 and the 100 is shown for
  // information.
  EXPECT_EQ(row_of(2, 1, 6),
            cols({{1, "     2"}, {8, date(0)}, {17, "C1    "}, {32, "    500.00"}, {43, "    50.00"},
                   {52, "   100.00"}, {62, "   250.00"}, {72, "   200.00"}}));
  EXPECT_EQ(count_of(cols({{17, "Ann Buyer With "}})), 1) << "the name cut to 15 characters under the row";
  EXPECT_EQ(field(row_of(3, 1, 6), 72, 9), "    80.00");
  EXPECT_EQ(row_of(60, 1, 6), "");
  EXPECT_NE(line_with("[ T O T A L S    S U M M A R Y ]"), "");
  // Invoices 2 and 3 together: 500 + 80 = 580 and 200 + 80 = 280. The covered invoice is left out
  // of the sums as well as the rows.
  EXPECT_EQ(line_with("    580.00"),
            cols({{4, "     580.00"}, {19, "      50.00"}, {35, "    100.00"}, {51, "     250.00"}, {68, "     280.00"}}));
  EXPECT_EQ(line_with("PAGE #:"), cols({{37, "PAGE #:"}, {44, "  1"}}));
}

TEST_F(Aging, AnInvoiceRangeThatEndsBelowItsStartBeepsTwiceAndGoesBackToTheStart) {
  const int before = screen::beep_count();
  // The range is checked when the end is entered. No documents are needed, because the window must
  // not let the report start.
  run(ARINVNO, {"5", ENTER, "3", ENTER,
                [&] {
                  EXPECT_EQ(screen::beep_count(), before + 2);
                  EXPECT_EQ(screen::cursor().col, 30) << "on the starting number";
                },
                ESC});
  EXPECT_FALSE(std::filesystem::exists("printed.txt"));
}

TEST_F(Aging, OpenInvoicesByCustomerCountTheDepositInTheReceiptsAndTotalPerCustomer) {
  customer("C1", "Ann Buyer");
  customer("C2", "Bob Payer");
  customer("C3", "Cy Outside");
  invoice(1, "C1", 0, 200, {}, 200);     // covered by its deposit: not open
  // 300 - 100 received - 50 returned = 150, the balance expected in its row.
  invoice(2, "C1", 3, 300, {100}, 0, 50);
  invoice(3, "C1", 0, 40);
  invoice(4, "C2", 0, 90, {90});         // paid: no section, no totals
  invoice(5, "C3", 0, 70);               // outside the range
  run(ARCSTCD, {"C1", ENTER, "C2", ENTER});
  EXPECT_EQ(count_of("Customer Code & Name:"), 1);
  // The blank at column 59 stands for the padding of the name field, since the comparison covers
  // trailing blanks too.
  EXPECT_EQ(line_with("Customer Code & Name:"), cols({{1, "Customer Code & Name:"}, {23, "C1    "}, {30, "Ann Buyer"}, {59, " "}}));
  EXPECT_EQ(line_with("Work Phone :"), cols({{10, "Work Phone :"}, {23, "555-0100"}, {37, " "}}));
  EXPECT_EQ(row_of(1, 4, 6), "");
  EXPECT_EQ(row_of(2, 4, 6), cols({{4, "     2"}, {17, date(3)}, {30, "    300.00"}, {44, "     50.00"},
                                    {58, "    100.00"}, {70, "    150.00"}}));
  EXPECT_EQ(field(row_of(3, 4, 6), 70, 10), "     40.00");
  EXPECT_EQ(row_of(4, 4, 6), "");
  EXPECT_EQ(count_of("Bob"), 0);
  EXPECT_EQ(count_of("Cy Outside"), 0);
  // C1 is the one customer in range with open invoices, so its totals and the grand totals hold
  // the same figures, 300 + 40 and 150 + 40. The lambda varies only the label and its column.
  const auto sums = [](int col, const char* label) {
    return cols({{col, label}, {29, "     340.00"}, {43, "      50.00"}, {57, "     100.00"}, {69, "     190.00"}});
  };
  EXPECT_EQ(count_of("T O T A L S :"), 1);
  EXPECT_EQ(line_with("T O T A L S :"), sums(14, "T O T A L S :"));
  EXPECT_EQ(line_with("G R A N D   T O T A L :"), sums(3, "G R A N D   T O T A L :"));
  EXPECT_EQ(line_with("| CUSTOMER-WISE"), cols({{14, "| CUSTOMER-WISE  A/C  RECEIVABLES  AS  ON"}, {58, format_mmddyy(now)}, {67, "|"}}));
}

// ---------------------------------------------------------------------------------------------
// Unpaid purchases.

TEST_F(Aging, UnpaidPurchasesByNumberRecomputeThePayments) {
  vendor("V1", "Vera Vendor With A Long Company Name", 30);
  purchase(1, "V1", 0, 100, {100});       // paid
  // The two payments make 500, which leaves 1,000 owed. The row prints the bill and the payments,
  // not the difference.
  purchase(2, "V1", 2, 1500, {300, 200});
  purchase(3, "V9", 0, 40);               // a vendor not on file
  purchase(9, "V1", 0, 70);               // outside the range
  run(APPURNO, {"1", ENTER, "5", ENTER});
  EXPECT_EQ(row_of(1, 2, 6), "");
  // The vendor's name is cut to 25 characters so that it stays clear of the amount columns.
  EXPECT_EQ(row_of(2, 2, 6), cols({{2, "     2"}, {12, date(2)}, {23, "V1    "}, {30, "Vera Vendor With A Long C"},
                                    {57, " 1,500.00"}, {70, "   500.00"}}));
  // An unknown vendor still gets a row: the code is printed and the name is left as 25 blanks.
  EXPECT_EQ(row_of(3, 2, 6), cols({{2, "     3"}, {12, date(0)}, {23, "V9    "}, {30, blanks(25)},
                                    {57, "    40.00"}, {70, "     0.00"}}));
  EXPECT_EQ(row_of(9, 2, 6), "");
  EXPECT_EQ(line_with("TOTALS :"), cols({{45, "TOTALS :"}, {56, "  1,540.00"}, {69, "    500.00"}}));
  EXPECT_EQ(line_with("----------   ----------"), cols({{56, "----------   ----------"}}));
}

TEST_F(Aging, UnpaidPurchasesByVendorGoStraightToThePrinterWithVendorTotals) {
  PRINTTOSCREEN = "Y";  // this report never goes through the routing
  vendor("V1", "Vera Vendor", 30);
  vendor("V2", "Will Vendor", 30);
  vendor("V3", "Xena Vendor", 30);
  purchase(1, "V1", 0, 100, {30});
  purchase(2, "V1", 0, 50, {50});   // paid
  purchase(3, "V1", 4, 25);
  purchase(4, "V2", 0, 60, {60});   // paid: no vendor row, no totals
  purchase(5, "V3", 0, 80);         // outside the range
  // The lower-case code is accepted, and the vendor row shows it as V1.
  run(APVNDCD, {"v1", ENTER, "V2", ENTER});
  EXPECT_EQ(printed_lines()[1], cols({{25, "Vendor-wise A/c Payables As On"}, {59, format_mmddyy(now)}}));
  EXPECT_EQ(count_of("Vendor Code & Name :"), 1);
  EXPECT_EQ(line_with("Vendor Code & Name :"),
            cols({{1, "Vendor Code & Name :"}, {23, "V1    "}, {30, "Vera Vendor"}, {62, "555-0200"}, {76, " "}}));
  EXPECT_EQ(row_of(1, 10, 6), cols({{10, "     1"}, {23, date(0)}, {36, "    100.00"}, {50, "     30.00"}}));
  EXPECT_EQ(row_of(2, 10, 6), "");
  EXPECT_EQ(field(row_of(3, 10, 6), 36, 10), "     25.00");
  EXPECT_EQ(count_of("Will"), 0);
  EXPECT_EQ(count_of("Xena"), 0);
  // The paid purchase 2 is in neither sum: 100 + 25 = 125 billed and 30 paid.
  EXPECT_EQ(line_with("TOTALS"), cols({{20, "TOTALS"}, {35, "     125.00"}, {49, "      30.00"}}));
  EXPECT_EQ(line_with("G R A N D"), cols({{7, "G R A N D   T O T A L"}, {35, "     125.00"}, {49, "      30.00"}}));
  // The double rule appears twice, once for the only vendor printed and once for the grand total.
  EXPECT_EQ(count_of(cols({{35, "===========   ==========="}})), 2);
  EXPECT_EQ(line_with("PAGE #:"), cols({{37, "PAGE #:"}, {44, "  1"}}));
  EXPECT_EQ(printed().find('\f'), std::string::npos) << "continuous stock: no form feed";
}

TEST_F(Aging, AVendorCodeNotOnFileOffersTheVendorTableAndBeepsWhenLeftWithoutAChoice) {
  vendor("V1", "Vera Vendor", 30);
  purchase(1, "V1", 0, 100);
  const int before = screen::beep_count();
  // An unknown code opens the vendor table. Leaving it with ESC beeps once and stays on the field,
  // while ENTER takes the highlighted vendor, which is how the second "ZZ" becomes V1 as the end
  // of the range.
  run(APVNDCD, {"ZZ", ENTER,
                [] { EXPECT_TRUE(on_screen("V1")); },
                ESC,
                [&] {
                  EXPECT_EQ(screen::beep_count(), before + 1);
                  EXPECT_EQ(screen::cursor().col, 31) << "still on the starting code";
                },
                DEL, DEL, "V1", ENTER, "ZZ", ENTER, ENTER});  // the table's first vendor
  EXPECT_NE(printed().find("Vera Vendor"), std::string::npos);
}

// ---------------------------------------------------------------------------------------------
// Through the routing.

class AgingRouted : public RoutingTest, public AgingData {
 protected:
  void SetUp() override {
    // The routing fixture prepares its own ports and report file, so this class needs none of the
    // set-up in Aging.
    RoutingTest::SetUp();
    reset_report_selections();
  }
};

TEST_F(AgingRouted, TheReceivablesAgingIsBuiltAndCopiedToADiskFile) {
  // The qualified name picks this helper even if the other base class has a member called
  // customer.
  AgingData::customer("C1", "Ann Buyer");
  invoice(7, "C1", 31, 25);
  // D chooses a disk file, whose name is then typed. ESC leaves the routing menu, and the checks
  // on removed files hold only after that.
  run(ARREPORT, {[] { EXPECT_TRUE(on_screen("Send report to:")); }, 'D', ENTER, "aging.txt", ENTER, ENTER, ESC});
  const std::string copy = read_file("aging.txt");
  EXPECT_NE(copy.find("ACCOUNTS RECEIVABLE AGING REPORT"), std::string::npos);
  // At 31 days the amount stands in the second bracket. The nine blanks at column 21 prove that
  // the first one is empty.
  EXPECT_NE(copy.find(cols({{2, "      7"}, {11, format_mmddyy(now - 31)}, {21, blanks(9)}, {34, "    25.00"}})),
            std::string::npos);
  EXPECT_FALSE(fs::exists(report())) << "the report file goes when the menu is left";
  // The copy goes to disk alone, so nothing may have reached the printer port.
  EXPECT_FALSE(fs::exists("lpt1.out"));
}

TEST_F(AgingRouted, AltPInTheSelectionWindowSendsTheReportStraightToThePrinter) {
  AgingData::customer("C1", "Ann Buyer");
  invoice(7, "C1", 0, 25);
  // ALT_P is pressed while the window waits for its first number, before the report chooses its
  // destination. The range can then be typed as usual.
  run(ARINVNO, {ALT_P, [] { EXPECT_EQ(PRINTTOSCREEN, "N"); }, "1", ENTER, "9", ENTER});
  EXPECT_NE(port_output("LPT1").find("ACCOUNT  RECEIVABLES  BY  INVOICE"), std::string::npos);
  // Printing straight to the port must not build the report file that the routing menu would use.
  EXPECT_FALSE(fs::exists(report()));
}

// ---------------------------------------------------------------------------------------------

class AgingHelpTopics : public ::testing::TestWithParam<const char*> {};

TEST_P(AgingHelpTopics, HaveTextThatFitsTheWindow) {
  // The parameter is the topic's name, so a failure points to the one text that does not fit.
  tillmora::testing::expect_help_topic_fits(GetParam());
}

// Topics are found by these names, both for whole windows and for single fields. A new topic is
// checked here only once its name is added to the list.
INSTANTIATE_TEST_SUITE_P(Windows, AgingHelpTopics,
                         ::testing::Values("CUSTFINST", "ARCSTCD", "CSTSTCD", "CSTENDCD", "ARINVNO", "STINVNO",
                                           "ENDINVNO", "APPURNO", "STPURNO", "ENDPURNO", "APVNDCD", "STVNDCD",
                                           "ENDVNDCD", "CHOOSEAP"));

}  // namespace
