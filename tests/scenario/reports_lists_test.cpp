// The stock lists, the vendor price lists and the labels, run with keys and printed straight to a
// port that a setting points at a file.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "files/dates.h"
#include "masters_fixture.h"
#include "reports/lists.h"
#include "reports/report_prompts.h"
#include "support/rows.h"

using namespace tillmora;
using namespace tillmora::testing;

// Defined in reports_business_test.cpp (the same test program).
namespace tillmora::testing {
// These are declared by hand, with no shared header, so a changed name or parameter list in the
// defining file shows up as a link error. A changed return type may go unnoticed, so keep both
// sides in step.
void print_to_file();
std::string printed();
// Pages are cut at form feeds, and what follows the last one counts too: output that ends in a
// form feed has an extra, empty last page, while output without one is a single page.
std::vector<std::vector<std::string>> printed_pages();
std::vector<std::string> printed_lines();
std::string right(int width, const std::string& text);
std::string left(int width, const std::string& text);
::testing::AssertionResult in_order(const std::vector<std::string>& lines, const std::vector<std::string>& want);
// Text is found inside a longer line: "Anvil" matches the whole stock row that holds it.
int count_of(const std::vector<std::string>& lines, const std::string& text);
}  // namespace tillmora::testing

namespace {

// Filled by position, with defaults for what is left off: {"A1", "Anvil", 3, 2, 0, 12.5} is 3 in
// stock, reorder level 2, order quantity 0 and cost 12.50. A new field belongs at the end, or the
// existing calls shift.
struct ItemData {
  const char* code;
  const char* name = "";
  int qty = 0, reorder = 0, eoq = 0;
  double cost = 0, rate = 0;
  const char* unit = "EA";
};
// Works through the shared ITM buffer, which still holds the added item afterwards. CLEAR comes
// first so that nothing of the item before is carried into this one.
void add_item(const ItemData& d) {
  CLEAR(ITM);
  ITM.CDGRP = d.code;
  ITM.DESC1 = d.name;
  ITM.QTYBAL = d.qty;
  ITM.ROL = d.reorder;
  ITM.EOQ = d.eoq;
  ITM.RECNTCOST = d.cost;
  ITM.RATE = d.rate;
  ITM.UNIT = d.unit;
  // A failed ASSERT returns from this helper alone. The failure is recorded, but the calling test
  // goes on.
  ASSERT_EQ(files::ITMMST.add(), 0);
}

// Unlike the other add helpers, this one creates and shares its file before adding to it. Tests
// that don't check the company lines leave it out.
void add_company() {
  ASSERT_EQ(files::PRMMST.create(), 0);
  ASSERT_EQ(files::PRMMST.share(), 0);
  CLEAR(PRM);
  PRM.NAME = "Tillmora Hardware";
  PRM.ADD = "1 Main Street";
  PRM.CITY = "Springfield";
  PRM.STATE = "IL";
  PRM.ZIP = "62701";
  ASSERT_EQ(files::PRMMST.add(), 0);
}

// Codes typed over the whole width of their entry: the windows keep the codes typed last time,
// and typing overwrites.
std::string item(const char* code) { return left(12, code); }
// The item label window has an entry of 20 columns, so the 12 of item() would leave the tail of an
// older code standing.
std::string label_item(const char* code) { return left(20, code); }
std::string customer(const char* code) { return left(6, code); }

// Base of every fixture here. Whatever a test prints ends up in printed.txt, which the
// printed...() helpers read back.
class Lists : public ProcedureTest {
 protected:
  void SetUp() override {
    ProcedureTest::SetUp();
    // Comes after the base set-up, which prepares the surroundings that the port setting is
    // written into.
    print_to_file();
  }
};

// Each pair is a column, counted from 1, and its text: the city fills 1 to 15, the state 17 and
// 18, the zip 20 to 29, with a blank between them.
const std::string kCompanyCity = cols({{1, left(15, "Springfield")}, {17, "IL"}, {20, left(10, "62701")}});

// ---- stock lists ----

TEST_F(Lists, StockStatusListsTheRangeWithValuesAndTheirTotal) {
  add_company();
  // The values are 3 x 12.50 = 37.50, -2 x 10.00 = -20.00 and 100 x 0.25 = 25.00, which makes the
  // total 42.50. Oversold stock therefore lowers the total instead of counting as zero.
  add_item({"A1", "Anvil", 3, 2, 0, 12.5});
  add_item({"A2", "Axe", -2, 0, 0, 10});  // sold before it was received
  add_item({"B1", "Bolt", 100, 50, 0, 0.25});
  add_item({"C1", "Chain", 1, 0, 0, 99});  // after the range
  add_item({"0A", "Adze", 1, 0, 0, 99});   // before it
  const int now = today();
  // The strings behind c_str() are temporaries that live until this whole statement ends, so the
  // pointers stay good while run() plays the keys.
  run(ITMSTAT, {item("A1").c_str(), ENTER, item("B1").c_str(), ENTER});
  const auto lines = printed_lines();
  // Stops the test here if the report is too short, because lines[3] would then be read past the
  // end.
  ASSERT_GT(lines.size(), 3u);
  // The clock differs from run to run, so the text is compared up to column 55 and the time is
  // checked by length alone: 62 - 55 leaves 7 columns for it.
  EXPECT_EQ(lines[3].substr(0, 55), cols({{19, "Stock Status Report As On"}, {45, format_mmddyy(now)}, {54, "- "}}));
  EXPECT_EQ(lines[3].size(), 62u) << "and the time";
  // An item code is printed in three parts, of 2, 2 and 8 characters. The codes here have two
  // characters, so the second and third parts are blank. Within this test the name hides the row()
  // that reads a screen line.
  auto row = [](const char* pc, const char* name, const char* qty, const char* rol, const char* cost,
                const char* value) {
    return cols({{2, pc}, {4, "  "}, {6, left(8, "")}, {15, left(25, name)}, {42, "EA"}, {49, right(5, qty)},
                 {57, right(5, rol)}, {63, right(7, cost)}, {71, right(10, value)}});
  };
  // Other lines may stand between the wanted ones: the dated line at index 3 is checked above and
  // is missing from this list.
  EXPECT_TRUE(in_order(
      lines,
      {left(30, "Tillmora Hardware"), kCompanyCity, "", dashes(80), cols({{47, "Balance   Reorder Unit   Stock"}}),
       cols({{3, "Item Code   Item Name                 Unit  Quantity  Stock   Price  Value"}}), dashes(80), "",
       row("A1", "Anvil", "3", "2", "12.50", "37.50"), row("A2", "Axe", "-2", "0", "10.00", "-20.00"),
       row("B1", "Bolt", "100", "50", "0.25", "25.00"),
       "", cols({{1, "Total Stock Value  :"}, {22, right(15, "42.50")}}), cols({{22, dashes(15)}}),
       "", "", cols({{38, "Page No:"}, {47, "  1"}})}));
  // Both items lie just outside A1 to B1, one on each side, and at 99.00 apiece they would also
  // upset the total.
  EXPECT_EQ(count_of(lines, "Chain"), 0);
  EXPECT_EQ(count_of(lines, "Adze"), 0);
}

// A total carried over from the first run would show as 75.00 in the second.
TEST_F(Lists, StockStatusGivesTheSameTotalEachTime) {
  add_item({"A1", "Anvil", 3, 0, 0, 12.5});
  const std::string total = cols({{1, "Total Stock Value  :"}, {22, right(15, "37.50")}});
  run(ITMSTAT, {item("A1").c_str(), ENTER, item("A1").c_str(), ENTER});
  EXPECT_EQ(count_of(printed_lines(), total), 1);
  // Without this, output left from the first run could satisfy or spoil the counts of the second.
  std::filesystem::remove("printed.txt");
  run(ITMSTAT, {ENTER, ENTER});  // the range typed last time is offered again
  EXPECT_EQ(count_of(printed_lines(), total), 1);
  EXPECT_EQ(count_of(printed_lines(), "Anvil"), 1);
}

TEST_F(Lists, StockStatusPagesRepeatTheHeaderAfterFortyEightItems) {
  // The leading zero keeps text order equal to number order; a plain "I2" would sort after "I10".
  for (int i = 1; i <= 50; ++i) add_item({(i < 10 ? "I0" + std::to_string(i) : "I" + std::to_string(i)).c_str(), "Item"});
  run(ITMSTAT, {item("I01").c_str(), ENTER, item("I50").c_str(), ENTER});
  const auto pages = printed_pages();
  // Fifty items take two pages, 48 and 2. The third entry is what follows the last form feed.
  ASSERT_EQ(pages.size(), 3u);
  // The header (9 lines), 48 items, the footer (3 lines).
  ASSERT_EQ(pages[0].size(), 60u);
  EXPECT_EQ(pages[0][9].substr(0, 4), " I01");
  // Counting from 0, the header takes indexes 0 to 8, the items 9 to 56 and the footer 57 to 59.
  EXPECT_EQ(pages[0][56].substr(0, 4), " I48");
  EXPECT_EQ(pages[0][59], cols({{38, "Page No:"}, {47, "  1"}}));
  EXPECT_EQ(pages[1][6], cols({{3, "Item Code   Item Name                 Unit  Quantity  Stock   Price  Value"}}));
  EXPECT_EQ(pages[1][9].substr(0, 4), " I49");
  EXPECT_EQ(pages[1].back(), cols({{38, "Page No:"}, {47, "  2"}}));
}

// The test is strictly below: 5 against 5 stays out, 2 against 5 and -3 against 0 go in. The cost
// to replenish is the order quantity times the cost, not the shortage: 10 x 1.50 = 15.00 and 4 x
// 2.25 = 9.00, together 24.00.
TEST_F(Lists, TheReorderListHasTheItemsBelowTheirReorderLevel) {
  add_item({"A1", "At level", 5, 5, 10, 1});            // equal: not listed
  add_item({"A2", "Below level", 2, 5, 10, 1.5});       // listed
  add_item({"A3", "Oversold", -3, 0, 4, 2.25});         // negative stock below a level of 0
  add_item({"A4", "Well stocked", 50, 5, 10, 1});
  run(REORDERREP, {item("A1").c_str(), ENTER, item("A4").c_str(), ENTER});
  const auto pages = printed_pages();
  ASSERT_EQ(pages.size(), 1u) << "no form feed";
  const auto& lines = pages[0];
  // Columns differ from the stock status rows, so the two lambdas can't be shared.
  auto row = [](const char* pc, const char* name, const char* qty, const char* rol, const char* eoq, const char* cost,
                const char* replenish) {
    return cols({{1, pc}, {3, "  "}, {5, left(8, "")}, {14, left(19, name)}, {34, "EA"}, {39, right(5, qty)},
                 {48, right(5, rol)}, {55, right(5, eoq)}, {62, right(7, cost)}, {70, right(9, replenish)}});
  };
  EXPECT_TRUE(in_order(
      lines, {cols({{24, "Reorder Level Report As On"}, {51, format_mmddyy(today())}}),
              "Item                                 Balance  Reorder        Recent   Cost To",
              "Code         Item Name          Unit Quantity Level  E.O.Q.  Cost   Replenish",
              row("A2", "Below level", "2", "5", "10", "1.50", "15.00"),
              row("A3", "Oversold", "-3", "0", "4", "2.25", "9.00"),
              "", cols({{69, std::string(11, '\xC4')}}),
              cols({{29, "Total Cost To Replenish"}, {70, right(9, "24.00")}}), cols({{69, std::string(11, '\xCD')}}),
              "", cols({{35, "\xDA" + std::string(11, '\xC4') + "\xBF"}}),
              cols({{35, "\xB3"}, {37, "Page #:"}, {44, "  1"}, {47, "\xB3"}}),
              cols({{35, "\xC0" + std::string(11, '\xC4') + "\xD9"}})}));
  EXPECT_EQ(count_of(lines, "At level"), 0);
  EXPECT_EQ(count_of(lines, "Well stocked"), 0);
}

TEST_F(Lists, ThePriceListShowsTheCompanyAndEachItemsRate) {
  add_company();
  add_item({"HWSCREW1", "Wood screw", 0, 0, 0, 0, 12.5, "BX"});
  add_item({"ZZ", "Last"});
  // No item is coded plain HW, so ENTER brings up the item table, opened at HWSCREW1. The second
  // ENTER takes that row, and its full code replaces the typed HW in the entry.
  run(PRCLST, {item("HW").c_str(), ENTER, [] { EXPECT_TRUE(on_screen("I T E M S   L I S T")); },
               ENTER,  // chooses the item the list opened at
               [] { EXPECT_EQ(at(12, 44, 12), "HWSCREW1    "); }, item("HWSCREW1").c_str(), ENTER});
  const auto lines = printed_lines();
  EXPECT_TRUE(in_order(
      lines, {"", "", left(30, "Tillmora Hardware"), left(30, "1 Main Street"), kCompanyCity, "", "",
              cols({{23, "[ PRICE  LIST  AS  ON  ["}, {48, format_mmddyy(today())}, {57, "]"}}), "", "",
              cols({{2, dashes(78)}}),
              "|    ITEM CODE              |       ITEM NAME        |  UNIT  |     RATE       |",
              cols({{2, dashes(78)}}), "",
              cols({{2, "HW"}, {4, "SC"}, {6, left(16, "REW1")}, {29, left(25, "Wood screw")}, {58, "BX"},
                    {66, right(8, "12.500")}}),
              "", cols({{35, "Page #:"}, {43, "  1"}})}));
}

// The three item windows: where they open, and the one beep of an end below the start.
struct ItemWindow {
  // Becomes part of the test's name, so it must be unique and made of letters and digits.
  const char* name;
  void (*procedure)();
  // Screen positions, counted from 1, of the first column of each entry.
  int start_row, start_col, end_row, end_col;
  // Expected attribute two columns to the left of the start entry.
  int colour;
  // Whether the bottom line offers the choice from a table; the reorder window doesn't.
  bool legend;
};
class ItemWindows : public Lists, public ::testing::WithParamInterface<ItemWindow> {};

// B1 is accepted as the start, which moves the cursor to the end entry. A1 then sorts below it, so
// the window beeps and goes back to the start entry, where ESC leaves without printing.
TEST_P(ItemWindows, RefuseAnEndBelowTheStartWithOneBeep) {
  const ItemWindow& w = GetParam();
  add_item({"A1"});
  add_item({"B1"});
  int beeps = 0;
  run(w.procedure, {[&] {
                      // The counter keeps running, so the beeps so far are noted once the window
                      // is open and the later check compares against them.
                      beeps = screen::beep_count();
                      EXPECT_EQ(screen::attr_at(w.start_row, w.start_col - 2), w.colour);
                      EXPECT_EQ(row(25).find("[Enter - Choose from table]") != std::string::npos, w.legend);
                      EXPECT_EQ(at(24, 52, 3), "OFF");
                    },
                    item("B1").c_str(), ENTER,
                    [&] {
                      EXPECT_EQ(screen::cursor().row, w.end_row);
                      EXPECT_EQ(screen::cursor().col, w.end_col);
                    },
                    item("A1").c_str(), ENTER,
                    [&] {
                      EXPECT_EQ(screen::beep_count(), beeps + 1);
                      EXPECT_EQ(screen::cursor().row, w.start_row);
                      EXPECT_EQ(screen::cursor().col, w.start_col);
                    },
                    ESC});
  // The file must not exist at all, which is stricter than finding it empty.
  EXPECT_FALSE(std::filesystem::exists("printed.txt"));
}

INSTANTIATE_TEST_SUITE_P(Lists, ItemWindows,
                         ::testing::Values(ItemWindow{"ITMSTAT", ITMSTAT, 12, 30, 12, 64, 0x21, true},
                                           ItemWindow{"REORDERREP", REORDERREP, 13, 30, 13, 64, 0x1F, false},
                                           ItemWindow{"PRCLST", PRCLST, 12, 44, 13, 44, 0x3F, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- vendor price lists ----

class PriceLists : public Lists {
 protected:
  // X1 is sold by V1, V2 and V3, X2 by V1 alone, X3 by V1 and V2. Both lists can thus start in the
  // middle, with a row before the start and rows of another vendor or item that must stay out. A
  // fatal failure in here makes gtest skip the test body.
  void SetUp() override {
    Lists::SetUp();
    for (const char* v : {"V1", "V2", "V3"}) {
      CLEAR(VND);
      VND.CD = v;
      VND.NAME = std::string("Vendor ") + v;
      ASSERT_EQ(files::VNDMST.add(), 0);
    }
    add_item({"X1", "Item X1"});
    add_item({"X2", "Item X2"});
    add_item({"X3", "Item X3"});
    add_price("V1", "X1", 1.5);
    add_price("V2", "X1", 2.5);
    add_price("V3", "X1", 3.5);
    add_price("V1", "X2", 4);
    add_price("V1", "X3", 5);
    add_price("V2", "X3", 6);
  }
  // Leaves VNI holding the row just added, so a test must call highlight() before it prints.
  static void add_price(const char* vendor, const char* item, double rate) {
    CLEAR(VNI);
    VNI.VNDCD = vendor;
    VNI.ITMCDGRP = item;
    VNI.RATE = rate;
    ASSERT_EQ(files::VNDITM.add(), 0);
  }
  // The table's highlighted row, read into the buffer.
  static void highlight(const char* vendor, const char* item) {
    // Both parts of the key are set on a cleared buffer, then the read fills in the rest of the
    // row, rate included. The two print procedures take no arguments and start from what VNI
    // holds.
    CLEAR(VNI);
    VNI.VNDCD = vendor;
    VNI.ITMCDGRP = item;
    ASSERT_EQ(files::VNDITM.get(VNI_VNDKEY), 0);
  }
};

TEST_F(PriceLists, TheVendorsOfAnItemStartAtTheHighlightedOne) {
  highlight("V2", "X1");
  // Printing goes on to the V3 row, so a copy of the whole record is needed to show that VNI is
  // put back afterwards.
  const VNIRecord highlighted = VNI;
  ITMVNDPRT();
  EXPECT_EQ(VNI, highlighted) << "the table's record is kept";
  const auto lines = printed_lines();
  EXPECT_TRUE(in_order(
      lines, {"", cols({{22, "Item-wise Vendors' List As On"}, {52, format_mmddyy(today())}, {69, "Page #:"}, {76, "  1"}}),
              cols({{22, std::string(38, '*')}}), "", dashes(80),
              cols({{6, "Vendor Code     Vendor Name                   Purchase Cost"}}), dashes(80), "", "",
              cols({{1, "Item Code & Item Name :"}, {25, left(12, "X1")}, {38, left(25, "Item X1")}}), "",
              cols({{8, "V2    "}, {18, left(30, "Vendor V2")}, {53, right(7, "2.50")}}),
              cols({{8, "V3    "}, {18, left(30, "Vendor V3")}, {53, right(7, "3.50")}})}));
  EXPECT_EQ(count_of(lines, "Vendor V1"), 0) << "the vendor before the highlighted one";
  // The 13 lines wanted above are the complete output, from the blank first line to the V3 row.
  EXPECT_EQ(lines.size(), 13u) << "no footer";
}

TEST_F(PriceLists, TheItemsOfAVendorStartAtTheHighlightedOne) {
  highlight("V1", "X2");
  VNDITMPRT();
  const auto lines = printed_lines();
  EXPECT_TRUE(in_order(
      lines, {cols({{1, "Date :"}, {8, format_mmddyy(today())}, {30, "VENDOR-WISE ITEMS  LIST                Page #:"},
                    {77, "  1"}}),
              cols({{7, "Item Code           Item Name                    Purchase Cost"}}),
              cols({{1, "Vendor Code & Vendor Name:"}, {28, "V1    "}, {35, left(30, "Vendor V1")}}),
              cols({{7, "X2"}, {9, "  "}, {11, left(8, "")}, {25, left(25, "Item X2")}, {60, right(7, "4.00")}}),
              cols({{7, "X3"}, {9, "  "}, {11, left(8, "")}, {25, left(25, "Item X3")}, {60, right(7, "5.00")}})}));
  // V1 does sell X1, but that row comes before the highlighted X2.
  EXPECT_EQ(count_of(lines, "Item X1"), 0);
  // The price is what gives the row away: Item X3 is rightly listed for V1 at 5.00, and V2 sells
  // the same item at 6.00.
  EXPECT_EQ(count_of(lines, "6.00"), 0) << "another vendor's price";
}

// ---- mailing labels ----

struct CustomerData {
  const char* code;
  // An empty type will do for the labels by code; the labels by type go by this field.
  const char* type;
  const char* name;
  const char* add1;
  const char* add2;
  const char* city;
  const char* state;
  const char* zip;
};
void add_customer(const CustomerData& d) {
  CLEAR(CST);
  CST.CD = d.code;
  CST.TYPE = d.type;
  CST.NAME = d.name;
  CST.ADD1 = d.add1;
  CST.ADD2 = d.add2;
  CST.CITY = d.city;
  CST.STATE = d.state;
  CST.ZIP = d.zip;
  ASSERT_EQ(files::CSTMST.add(), 0);
}
// The type range is typed against this file, so a test of the labels by type adds its types here
// as well as on the customers.
void add_type(const char* type) {
  CLEAR(CTP);
  CTP.TYPE = type;
  ASSERT_EQ(files::CSTTYP.add(), 0);
}

// The 7 lines of a row of mailing labels: the left label and, when given, the right one.
std::vector<std::string> label_row(const std::vector<std::string>& left_lines, const std::vector<std::string>& right_lines) {
  // One blank line, four label lines and two blank lines make the 7.
  std::vector<std::string> out{""};
  // Four entries are read from each list that is used, so a shorter label must be filled up with
  // "" to avoid reading past its end.
  for (std::size_t i = 0; i < 4; ++i) {
    // Without a right label the line stops at column 37, the end of the left one, with no blanks
    // padded out towards column 43.
    if (right_lines.empty())
      out.push_back(cols({{3, left(35, left_lines[i])}}));
    else
      out.push_back(cols({{3, left(35, left_lines[i])}, {43, left(35, right_lines[i])}}));
  }
  out.push_back("");
  out.push_back("");
  return out;
}

// The four lines of one label: the address closes up once over a blank line.
struct LabelCase {
  const char* name;
  CustomerData customer;
  // Exactly four. With both address lines blank, one gap is closed and the other stays: "Kim", "",
  // "Salem, OR 97301", "".
  std::vector<std::string> lines;
};
class MailingLabelLines : public Lists, public ::testing::WithParamInterface<LabelCase> {};

TEST_P(MailingLabelLines, CloseUpOverBlankAddressLines) {
  add_customer(GetParam().customer);
  // The same code at both ends picks a single customer, and "N" turns down the form feed.
  run(CSTMAILCD, {customer("K1").c_str(), ENTER, customer("K1").c_str(), ENTER, "N", ENTER});
  EXPECT_EQ(printed_lines(), label_row(GetParam().lines, {}));
  EXPECT_EQ(printed().find('\f'), std::string::npos) << "no form feed asked for";
}

// The full case has a city with trailing blanks, which must go before the comma. The last case has
// no city, state or zip and must give an empty line, without a stray comma.
INSTANTIATE_TEST_SUITE_P(
    Labels, MailingLabelLines,
    ::testing::Values(
        LabelCase{"Full", {"K1", "", "Kim", "1 Elm", "Flat 2", "Salem   ", "OR", "97301"},
                  {"Kim", "1 Elm", "Flat 2", "Salem, OR 97301"}},
        LabelCase{"NoSecondLine", {"K1", "", "Kim", "1 Elm", "", "Salem", "OR", "97301"},
                  {"Kim", "1 Elm", "Salem, OR 97301", ""}},
        LabelCase{"NoAddressLines", {"K1", "", "Kim", "", "", "Salem", "OR", "97301"},
                  {"Kim", "", "Salem, OR 97301", ""}},
        LabelCase{"OnlySecondLine", {"K1", "", "Kim", "", "Box 9", "Salem", "OR", "97301"},
                  {"Kim", "Box 9", "Salem, OR 97301", ""}},
        LabelCase{"NoCityLine", {"K1", "", "Kim", "1 Elm", "Flat 2", "", "", ""}, {"Kim", "1 Elm", "Flat 2", ""}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Lists, AnOddNumberOfCustomersEndsWithABlankRightLabelAndTheFormFeed) {
  add_customer({"A1", "", "Ann", "1 Elm", "", "Salem", "OR", "97301"});
  add_customer({"B1", "", "Bob", "2 Oak", "", "Bend", "OR", "97701"});
  add_customer({"C1", "", "Cy", "3 Ash", "", "Hood", "OR", "97031"});
  add_customer({"D1", "", "Dee", "4 Fir", "", "Burns", "OR", "97720"});
  // D1 lies after the range. The last ENTER accepts the form feed as offered, where the test above
  // types "N".
  run(CSTMAILCD, {customer("A1").c_str(), ENTER, customer("C1").c_str(), ENTER, ENTER});
  std::vector<std::string> want = label_row({"Ann", "1 Elm", "Salem, OR 97301", ""}, {"Bob", "2 Oak", "Bend, OR 97701", ""});
  for (const auto& l : label_row({"Cy", "3 Ash", "Hood, OR 97031", ""}, {})) want.push_back(l);
  const auto pages = printed_pages();
  ASSERT_EQ(pages.size(), 2u);
  EXPECT_EQ(pages[0], want);
  EXPECT_TRUE(pages[1].empty()) << "the form feed ends the labels";
}

// Bob comes first although his code B1 sorts after A1, because RET sorts before WHO. ZZZ lies
// outside the range.
TEST_F(Lists, LabelsByTypeTakeTheTypesInOrderAndAnEvenNumberFillsTheLastRow) {
  add_type("RET");
  add_type("WHO");
  add_type("ZZZ");
  add_customer({"A1", "WHO", "Ann", "1 Elm", "", "Salem", "OR", "97301"});
  add_customer({"B1", "RET", "Bob", "2 Oak", "", "Bend", "OR", "97701"});
  add_customer({"C1", "ZZZ", "Cy", "3 Ash", "", "Hood", "OR", "97031"});
  // The types are padded to four characters for the same reason as the codes. After "X" the cursor
  // stays on the answer, so one more ENTER is needed to start printing.
  run(CSTMAILTYPE, {"RET ", ENTER, "WHO ", ENTER, "X", ENTER,
                    [] {
                      EXPECT_EQ(at(13, 49, 1), "Y") << "anything but Y or N becomes Y";
                      EXPECT_EQ(screen::cursor().row, 13);
                      EXPECT_EQ(screen::cursor().col, 49);
                    },
                    ENTER});
  const auto pages = printed_pages();
  ASSERT_EQ(pages.size(), 2u);
  std::vector<std::string> want =
      label_row({"Bob", "2 Oak", "Bend, OR 97701", ""}, {"Ann", "1 Elm", "Salem, OR 97301", ""});
  want.push_back("");  // an empty row before the form feed
  EXPECT_EQ(pages[0], want);
}

TEST_F(Lists, TheMailingMenuRunsTheLabelsAndStaysOpen) {
  add_type("RET");
  add_customer({"A1", "RET", "Ann", "1 Elm", "", "Salem", "OR", "97301"});
  // END and ENTER take the labels by type, as the two types typed next show. Once they are printed
  // the menu must be back on the screen, and ESC closes it.
  run(CSTMAILMNU, {[] {
                     EXPECT_EQ(at(9, 34, 15), "C U S T O M E R");
                     EXPECT_EQ(at(13, 33, 16), "By Customer Code");
                     EXPECT_EQ(row(25).substr(0, 24), "   [F1]- Help       ( \x18\x19");
                     EXPECT_EQ(screen::attr_at(9, 34), 0x2F);
                   },
                   END, ENTER, "RET ", ENTER, "RET ", ENTER, ENTER,
                   [] { EXPECT_TRUE(on_screen("M A I L    M E N U")); }, ESC});
  // Finding the name is enough here, since the layout is checked by the tests above.
  EXPECT_NE(printed().find("Ann"), std::string::npos);
}

// ---- item labels ----

TEST_F(Lists, ItemLabelsRunOnFromOneItemToTheNext) {
  add_item({"I1", "First", 0, 0, 0, 0, 1.5});
  add_item({"I2", "Second", 0, 0, 0, 0, 20});
  add_item({"I3", "Third", 0, 0, 0, 0, 3});
  run(ITMLABELREP, {[] { EXPECT_EQ(row(25).find("[Enter - Choose from table]") != std::string::npos, true); },
                    label_item("I1").c_str(), ENTER, label_item("I2").c_str(), ENTER, "3", ENTER, ENTER});
  // Seven lines, with the right label 40 columns after the left one: 8 and 48.
  auto row_of = [](const char* left_code, const char* left_name, const char* left_rate, const char* right_code,
                   const char* right_name, const char* right_rate) {
    return std::vector<std::string>{"", "", cols({{8, left(20, left_code)}, {48, left(20, right_code)}}),
                                    cols({{8, left(25, left_name)}, {48, left(25, right_name)}}),
                                    cols({{8, right(8, left_rate)}, {48, right(8, right_rate)}}), "", ""};
  };
  std::vector<std::string> want;
  for (const auto& r : {row_of("I1", "First", "1.500", "I1", "First", "1.500"),
                        row_of("I1", "First", "1.500", "I2", "Second", "20.000"),
                        row_of("I2", "Second", "20.000", "I2", "Second", "20.000")})
    want.insert(want.end(), r.begin(), r.end());
  // The last row is full, so an empty line comes before the form feed, as with the mailing labels.
  want.push_back("");
  const auto pages = printed_pages();
  ASSERT_EQ(pages.size(), 2u);
  EXPECT_EQ(pages[0], want);
}

TEST_F(Lists, AnOddNumberOfItemLabelsEndsWithTheLeftPlaceOnly) {
  add_item({"I1", "First", 0, 0, 0, 0, 1.5});
  run(ITMLABELREP, {label_item("I1").c_str(), ENTER, label_item("I1").c_str(), ENTER, "1", ENTER, "N", ENTER});
  // Each line ends with its left field, and no blanks are printed for the missing right label.
  EXPECT_EQ(printed_lines(), (std::vector<std::string>{"", "", cols({{8, left(20, "I1")}}),
                                                       cols({{8, left(25, "First")}}), cols({{8, "   1.500"}}), "", ""}));
}

TEST_F(Lists, NoLabelsPerItemPrintsOnlyTheFormFeed) {
  add_item({"I1", "First"});
  run(ITMLABELREP, {label_item("I1").c_str(), ENTER, label_item("I1").c_str(), ENTER, "0", ENTER, ENTER});
  // No labels counts as an even number, so the line end that follows a full last row is printed
  // here too, ahead of the form feed.
  EXPECT_EQ(printed(), "\r\n\f");
}

// ---- purchase labels ----

TEST_F(Lists, PurchaseLabelsGiveOneLabelPerUnitOfEachLine) {
  add_item({"P1", "Pump", 0, 0, 0, 0, 45.5});
  add_item({"P2", "Pipe", 0, 0, 0, 0, 2});
  // ASSERT_EQ needs a function that returns nothing, so this lambda must not be given a return
  // value.
  auto line = [](int purchase, const char* item, double qty) {
    CLEAR(PRI);
    PRI.PURNO = purchase;
    PRI.ITMCDGRP = item;
    PRI.QTY = qty;
    ASSERT_EQ(files::PURITM.add(), 0);
  };
  line(7, "P1", 2);
  line(7, "P2", 0);     // none
  line(7, "P2", 1.5);   // the whole unit only
  line(8, "P1", 5);     // another purchase
  // The purchase is set up in the PUR buffer and never added to a file: number, vendor and date
  // are taken from the buffer.
  CLEAR(PUR);
  PUR.PURNO = 7;
  PUR.VNDCD = "V1";
  PUR.DT = day_number(2026, 3, 4);
  CLEAR(PRI);
  PRI.PURNO = 7;
  PRI.ITMCDGRP = "P2";
  // PURLABEL reads the purchase's lines through the same buffer, so the half-filled line is
  // compared as a whole afterwards.
  const PRIRecord edited = PRI;
  PURLABEL();
  EXPECT_EQ(PRI, edited) << "the purchase screens' line is kept";
  // The vendor code is padded to six columns, 2 to 7, and the date follows at once as year, month,
  // day: 4 March 2026 gives 260304.
  auto label = [](const char* pc, const char* rate, const char* name) {
    return std::vector<std::string>{cols({{2, pc}, {4, "  "}, {6, left(8, "")}, {18, right(7, rate)}}),
                                    cols({{2, left(25, name)}}), "", cols({{2, "V1    "}, {8, "260304"}}), ""};
  };
  std::vector<std::string> want;
  // Quantities 2, 0 and 1.5 give 2, 0 and 1 labels.
  for (const auto& l : {label("P1", "45.50", "Pump"), label("P1", "45.50", "Pump"), label("P2", "2.00", "Pipe")})
    want.insert(want.end(), l.begin(), l.end());
  // Compared as a whole, so a label from purchase 8 or a form feed at the end would fail the test.
  EXPECT_EQ(printed_lines(), want);
}

}  // namespace
