// Vendors, salespeople, tax codes, vendor prices and the printer setup as the operator uses
// them: keys in, screen and files out.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>
#include <vector>

#include "documents/print_hooks.h"
#include "files/dates.h"
#include "masters/printers.h"
#include "masters/salespeople.h"
#include "masters/tax.h"
#include "masters/vendor_items.h"
#include "masters/vendors.h"
#include "masters_fixture.h"
#include "screen/help.h"

using namespace tillmora;
using namespace tillmora::testing;

namespace {

// Tests the smaller maintenance screens: vendors, salespeople, tax codes, vendor prices and the
// printer setup. Helpers seed one record each through the global buffers; scripts then run a table
// or form, and the checks read the screen, the files or both. Behaviour that several tables share,
// such as the key test and the delete confirmation, is tested once with parameters that carry the
// table, its file, its key and a seeding function. Vendor prices join the vendor and item files,
// while the printer setup edits a single configuration record with REQUEST set to REQ_CHANGE.
// Cursor positions count from 1 and match only while the cursor is visible.
bool cursor_at(int row, int col) {
  const screen::CursorState c = screen::cursor();
  return c.visible && c.row == row && c.col == col;
}

// Fills s with blanks to n characters, as a screen column shows it. s must not be longer than n:
// the subtraction is unsigned and would wrap to a huge count.
std::string pad(const std::string& s, std::size_t n) { return s + std::string(n - s.size(), ' '); }

// Leaves the new vendor in VND. Without a name it is called "Contact" plus its code, since the
// form treats the name as required; the company stays blank unless given.
void add_vendor(const std::string& cd, const std::string& name = "", const std::string& company = "") {
  CLEAR(VND);
  VND.CD = cd;
  VND.NAME = name.empty() ? "Contact " + cd : name;
  VND.CONM = company;
  ASSERT_EQ(files::VNDMST.add(), 0);
}

void add_item(const std::string& code, const std::string& name) {
  CLEAR(ITM);
  ITM.CDGRP = code;
  ITM.DESC1 = name;
  // The item is marked as not serialised, so choosing or listing it involves no serial numbers.
  ITM.SERIAL = "N";
  ASSERT_EQ(files::ITMMST.add(), 0);
}

// Neither code is checked here, which lets tests store prices for vendors or items that do not
// exist. The date is 0 unless the caller gives one.
void add_price(const std::string& vendor, const std::string& item, double rate, int32_t date = 0) {
  CLEAR(VNI);
  VNI.VNDCD = vendor;
  VNI.ITMCDGRP = item;
  VNI.RATE = rate;
  VNI.DT = date;
  ASSERT_EQ(files::VNDITM.add(), 0);
}

// ---- vendors ----

class Vendors : public ProcedureTest {};

TEST_F(Vendors, TheTableShowsVendorsInCodeOrderOnTwoLinesEach) {
  add_vendor("V3", "Carl Contact");
  add_vendor("V1", "Anna Contact", "Anna Supplies");
  add_vendor("V2", "Bert Contact");
  // The helper fills only names, so V1 is read back, given its phone numbers and rewritten. The
  // read has to come first: put replaces the record that was read last.
  VND.CD = "V1";
  ASSERT_EQ(files::VNDMST.get(VND_KEY), 0);
  VND.WRKPHONE = "555-0101";
  VND.EXT = "12";
  VND.FAXNO = "555-0199";
  ASSERT_EQ(files::VNDMST.put(), 0);
  run(VNDTBL, {[] {
                 EXPECT_TRUE(on_screen("V E N D O R S"));
                 EXPECT_EQ(at(7, 3, 6), "V1    ");
                 EXPECT_EQ(at(7, 12, 12), "Anna Contact");
                 EXPECT_EQ(at(7, 47, 8), "555-0101");
                 EXPECT_EQ(at(7, 65, 4), "12  ");
                 EXPECT_EQ(at(8, 12, 13), "Anna Supplies");
                 EXPECT_EQ(at(8, 47, 8), "555-0199");
                 EXPECT_EQ(at(9, 3, 6), "V2    ");
                 EXPECT_EQ(at(11, 3, 6), "V3    ");
                 EXPECT_EQ(at(13, 3, 73), std::string(73, ' '));
               },
               ESC});
}

TEST_F(Vendors, AnEmptyFileOpensTheFormAndTheNameIsRequired) {
  int beeps = screen::beep_count();
  // With no vendors the table opens its form at once. The second Enter tries to pass the empty
  // name, which beeps and keeps the cursor on that field.
  run(VNDTBL, {[] {
                 EXPECT_TRUE(on_screen("V E N D O R    F O R M"));
                 EXPECT_TRUE(on_screen("Record will be Added"));
               },
               "v1", ENTER, ENTER, [&] {
                 EXPECT_GT(screen::beep_count(), beeps);  // no name yet
                 EXPECT_TRUE(cursor_at(9, 26));
               },
               "Anna Contact", ENTER, "Anna Supplies", ENTER,
               // address, address, city, state, zip, phone, extension, alternate phone
               ENTER, ENTER, ENTER, ENTER, ENTER, ENTER, ENTER, ENTER, "30",
               [] { EXPECT_EQ(at(16, 60, 4), "days"); }, ENTER, "555-0199", CTRL_ENTER,
               [] { EXPECT_EQ(at(7, 3, 6), "V1    "); }, ESC});
  VND.CD = "V1";
  ASSERT_EQ(files::VNDMST.get(VND_KEY), 0);
  EXPECT_EQ(VND.NAME.trimmed(), "Anna Contact");
  EXPECT_EQ(VND.CONM.trimmed(), "Anna Supplies");
  EXPECT_EQ(VND.PAYTERM, 30);
  EXPECT_EQ(VND.FAXNO.trimmed(), "555-0199");
}

TEST_F(Vendors, TermsTakeThreeDigitsAtMost) {
  add_vendor("V1");
  int beeps = screen::beep_count();
  // The first Enter opens the change form; eleven more pass the code, name, company and the eight
  // fields up to the terms. The 4 of 1234 does not fit and causes the single beep, leaving 123.
  run(VNDTBL, {ENTER, ENTER, ENTER, ENTER, ENTER, ENTER, ENTER, ENTER, ENTER, ENTER, ENTER, ENTER, "1234",
               CTRL_ENTER, ESC});
  EXPECT_EQ(screen::beep_count(), beeps + 1);
  VND.CD = "V1";
  ASSERT_EQ(files::VNDMST.get(VND_KEY), 0);
  EXPECT_EQ(VND.PAYTERM, 123);
}

TEST_F(Vendors, AChangeStartsOnTheCodeAndADeleteAsksFirst) {
  add_vendor("V1");
  add_vendor("V2");
  run(VNDTBL, {DOWN, ENTER, [] {
                 EXPECT_TRUE(on_screen("Record will be Changed"));
                 EXPECT_TRUE(cursor_at(7, 26));
                 EXPECT_EQ(at(7, 26, 6), "V2    ");
               },
               ENTER, ENTER, "Bert Supplies", CTRL_ENTER, [] { EXPECT_EQ(at(10, 12, 13), "Bert Supplies"); },
               UP, DEL, [] { EXPECT_TRUE(on_screen("Press Enter to Delete")); }, ENTER, ESC});
  EXPECT_EQ(files::VNDMST.records(VND_KEY), 1);
  VND.CD = "V2";
  ASSERT_EQ(files::VNDMST.get(VND_KEY), 0);  // the delete took the highlighted first row
  EXPECT_EQ(VND.CONM.trimmed(), "Bert Supplies");
}

// ---- the key tests of the forms with a unique code ----

struct KeyedForm {
  // Labels the generated test and its failure output; it has no influence on the checks.
  const char* name;
  void (*table)();
  void (*seed)();  // one record with the code "A1"
  KeyedFile* file;
  const Key* key;
};

// Googletest finds this by name and prints the case by its label instead of dumping the bytes of
// the struct.
void PrintTo(const KeyedForm& f, std::ostream* os) { *os << f.name; }

// One test body serves each form with a unique code; the parameter supplies the table, its seed
// and the file to count.
class KeyTests : public ProcedureTest, public ::testing::WithParamInterface<KeyedForm> {};

// The typed a1 meets the seeded A1 and is refused with the cursor still on the code. The seed plus
// B1 make the two records counted at the end.
TEST_P(KeyTests, ABlankCodeBeepsAndATakenCodeCreatesADuplicateKey) {
  GetParam().seed();
  int beeps = screen::beep_count();
  run(GetParam().table, {INS, ENTER, [&] {
                           EXPECT_GT(screen::beep_count(), beeps);
                           EXPECT_TRUE(on_screen("Record will be Added"));
                         },
                         "a1", ENTER, [&] { EXPECT_TRUE(on_screen("CREATES DUPLICATE KEY")); },
                         "B", CTRL_ENTER, ESC});
  // "B" typed over the refused code makes it B1, which is new.
  EXPECT_EQ(GetParam().file->records(*GetParam().key), 2);
}

// The seeds are lambdas without captures, which convert to the plain function pointers in
// KeyedForm.
INSTANTIATE_TEST_SUITE_P(Forms, KeyTests,
                         ::testing::Values(KeyedForm{"vendors", VNDTBL, [] { add_vendor("A1"); }, &files::VNDMST, &VND_KEY},
                                           KeyedForm{"tax", TAXTBL,
                                                     [] {
                                                       CLEAR(TAX);
                                                       TAX.CD = "A1";
                                                       ASSERT_EQ(files::TAXMST.add(), 0);
                                                     },
                                                     &files::TAXMST, &TAX_KEY}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- deleting, in every table ----

struct DeletingTable {
  const char* name;
  void (*table)();
  // Has to fill the part of the key that the table sorts by first, so that A1 comes before B2 in
  // the table under test.
  void (*seed)(const char* code);  // a record whose first key component is `code`
  KeyedFile* file;
  const Key* key;
  // Lets the test find the code in the raw record without knowing its type. It is 0 where the
  // record starts with the code and 6 for the prices by item, whose item code follows the vendor
  // code.
  std::size_t code_at = 0;  // the code's offset in the record
};
void PrintTo(const DeletingTable& t, std::ostream* os) { *os << t.name; }

class Deleting : public ProcedureTest, public ::testing::WithParamInterface<DeletingTable> {};

// B2 is seeded first and A1 second, so the bar on row 1 is on A1 only if the table follows its
// key. The x causes the one beep allowed, and Ctrl-Esc leaves the first confirmation without
// deleting.
TEST_P(Deleting, OnlyEnterOnTheConfirmationDeletesTheHighlightedRecord) {
  const DeletingTable& t = GetParam();
  t.seed("B2");
  t.seed("A1");
  const int beeps = screen::beep_count();
  run(t.table, {DEL, [] { EXPECT_TRUE(on_screen("Press Enter to Delete")); }, "x", CTRL_ESC,
                DEL, ENTER, ESC});
  EXPECT_EQ(screen::beep_count(), beeps + 1);
  EXPECT_EQ(t.file->records(*t.key), 1);
  // Setting the file to its key starts reading in front of the first record, so next returns the
  // lowest one left. That must be B2, since the second round deleted A1.
  t.file->set(*t.key);
  ASSERT_EQ(t.file->next(), 0);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(t.file->record()) + t.code_at, 2), "B2");
}

// The price file appears twice because two tables show it in different orders. The seeds vary the
// leading code and hold the other one fixed: item I1 under the vendor key, vendor V1 under the
// item key.
INSTANTIATE_TEST_SUITE_P(
    Tables, Deleting,
    ::testing::Values(
        DeletingTable{"vendors", VNDTBL, [](const char* cd) { add_vendor(cd); }, &files::VNDMST, &VND_KEY},
        DeletingTable{"salespeople", SLSTBL,
                      [](const char* cd) {
                        CLEAR(SLM);
                        SLM.CD = cd;
                        ASSERT_EQ(files::SLSMST.add(), 0);
                      },
                      &files::SLSMST, &SLM_KEY},
        DeletingTable{"tax", TAXTBL,
                      [](const char* cd) {
                        CLEAR(TAX);
                        TAX.CD = cd;
                        ASSERT_EQ(files::TAXMST.add(), 0);
                      },
                      &files::TAXMST, &TAX_KEY},
        DeletingTable{"prices_by_vendor", VNDITMTBL, [](const char* cd) { add_price(cd, "I1", 1); }, &files::VNDITM,
                      &VNI_VNDKEY},
        DeletingTable{"prices_by_item", ITMVNDTBL,
                      [](const char* cd) {
                        CLEAR(VNI);
                        VNI.ITMCDGRP = cd;
                        VNI.VNDCD = "V1";
                        ASSERT_EQ(files::VNDITM.add(), 0);
                      },
                      &files::VNDITM, &VNI_ITMKEY, 6}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- salespeople ----

class Salespeople : public ProcedureTest {};

// SLM_KEY admits duplicates, so the second S1 is stored without a message, and the two appear in
// the order they were added, Ann before Bob. After A9 is added the bar is on row 1, hence one Down
// to reach Ann. Enter on the name, the last field, saves the change.
TEST_F(Salespeople, TwoSalespeopleMayShareACodeAndAChangeStartsOnTheName) {
  run(SLSTBL, {"s1", ENTER, "Ann", CTRL_ENTER, INS, "S1", ENTER, "Bob", CTRL_ENTER, INS, "A9", ENTER, "Cy", CTRL_ENTER,
               [] {
                 EXPECT_TRUE(on_screen("S A L E S   P E R S O N S"));
                 EXPECT_EQ(at(11, 26, 3), "A9 ");
                 EXPECT_EQ(at(12, 26, 3), "S1 ");
                 EXPECT_EQ(at(13, 26, 3), "S1 ");
                 EXPECT_EQ(at(12, 33, 3) + at(13, 33, 3), "AnnBob");
               },
               "x",  // no locator: typed keys do nothing
               DOWN, ENTER, [] { EXPECT_TRUE(cursor_at(13, 29)); }, "Anne", ENTER,
               [] { EXPECT_EQ(at(12, 33, 7), "Anne   "); },
               ESC});
  EXPECT_EQ(files::SLSMST.records(SLM_KEY), 3);
}

// ---- tax codes ----

class TaxCodes : public ProcedureTest {};

TEST_F(TaxCodes, TheRateTakesTwoDecimalsAndAChangeStartsOnTheDescription) {
  // Enter on the rate, the last field, saves just as Ctrl-Enter does, so Ins can follow directly.
  // A typed 6.5 is shown as " 6.50", and AB moves ahead of TX.
  run(TAXTBL, {"tx", ENTER, "Travis County", ENTER, "8.25", ENTER, INS, "AB", ENTER, "Bexar", ENTER, "6.5",
               CTRL_ENTER, [] {
                 EXPECT_TRUE(on_screen("T A X   M A S T E R"));
                 EXPECT_EQ(at(10, 22, 2), "AB");
                 EXPECT_EQ(at(10, 27, 5), "Bexar");
                 EXPECT_EQ(at(10, 53, 5), " 6.50");
                 EXPECT_EQ(at(11, 22, 2), "TX");
                 EXPECT_EQ(at(11, 53, 5), " 8.25");
               },
               DOWN, ENTER, [] { EXPECT_TRUE(cursor_at(13, 32)); }, ENTER, "12.5", CTRL_ENTER, ESC});
  TAX.CD = "TX";
  ASSERT_EQ(files::TAXMST.get(TAX_KEY), 0);
  EXPECT_DOUBLE_EQ(TAX.TAXRATE, 12.5);
  EXPECT_EQ(TAX.COUNTYNM.trimmed(), "Travis County");
}

// ---- vendor prices ----

class VendorPrices : public ProcedureTest {
 protected:
  // Seeds two vendors and two items. The items are added last, so VND still holds V2 when a test
  // begins.
  void SetUp() override {
    ProcedureTest::SetUp();
    add_vendor("V1", "Anna Contact", "Anna Supplies");
    add_vendor("V2", "Bert Contact", "Bert Wholesale");
    add_item("I1", "Widget");
    add_item("I2", "Gadget");
  }
  // Joins the vendor code, contact name and item name of each line with bars, so one comparison
  // covers whole rows and a failure shows which column differs.
  static std::vector<std::string> vendor_rows(int rows) {
    std::vector<std::string> out;
    for (int r = 7; r < 7 + rows; ++r) out.push_back(at(r, 3, 6) + "|" + at(r, 11, 22) + "|" + at(r, 34, 25));
    return out;
  }
};

TEST_F(VendorPrices, TheVendorTableNamesVendorAndItemAndLeavesUnknownOnesBlank) {
  const int32_t day = today();
  // The prices go in out of order to show the sort by vendor and then item: V1 with I1, V1 with
  // I3, V2, V9. A name that cannot be found must come out blank and not repeat the one from the
  // row above.
  add_price("V2", "I1", 11);
  add_price("V9", "I1", 19);  // no such vendor
  add_price("V1", "I3", 13);  // no such item
  add_price("V1", "I1", 12.5, day);
  run(VNDITMTBL, {[&] {
                    EXPECT_TRUE(on_screen("V E N D O R - Q U O T E S   R E C E I V E D"));
                    EXPECT_TRUE(on_screen("F2 - Print  Vendor's item price list"));
                    EXPECT_EQ(vendor_rows(4),
                              (std::vector<std::string>{"V1    |" + pad("Anna Contact", 22) + "|" + pad("Widget", 25),
                                                        "V1    |" + pad("Anna Contact", 22) + "|" + pad("", 25),
                                                        "V2    |" + pad("Bert Contact", 22) + "|" + pad("Widget", 25),
                                                        "V9    |" + pad("", 22) + "|" + pad("Widget", 25)}));
                    EXPECT_EQ(at(7, 61, 8), "   12.50");
                    EXPECT_EQ(at(7, 71, 8), format_mmddyy(day));
                  },
                  "V2", [] { EXPECT_EQ(at(7, 3, 6), "V1    "); },  // the page keeps its top: V2 is highlighted
                  F2, ESC});
  EXPECT_EQ(VND.CD.trimmed(), "V2");  // as the set-up left it: the rows' lookups keep the vendor buffer
}

// The item leads the order here: both vendors of I1 come before I2, although the I2 price was
// added second. The company name stands in the vendor column, not the contact.
TEST_F(VendorPrices, TheItemTableListsEachItemsVendorsByCompany) {
  add_price("V2", "I1", 11);
  add_price("V1", "I2", 13);
  add_price("V1", "I1", 12);
  run(ITMVNDTBL, {[] {
                    EXPECT_TRUE(on_screen("I T E M - W I S E   V E N D O R S '   L I S T"));
                    EXPECT_EQ(at(7, 3, 12) + at(7, 17, 14), "I1          Anna Supplies ");
                    EXPECT_EQ(at(8, 3, 12) + at(8, 17, 14), "I1          Bert Wholesale");
                    EXPECT_EQ(at(9, 3, 12) + at(9, 17, 14), "I2          Anna Supplies ");
                    EXPECT_EQ(at(8, 54, 8), "   11.00");
                    EXPECT_EQ(at(10, 3, 76), std::string(76, ' '));
                  },
                  ESC});
}

TEST_F(VendorPrices, F2RunsThePriceListOncePluggedInAndAltPTogglesPrintToScreen) {
  add_price("V1", "I1", 12);
  int lists = 0;
  // The hook is a global that outlives the table, and its lambda refers to the local counter
  // lists.
  set_print_hook(PrintHook::VENDOR_PRICE_LIST, [&] { ++lists; });
  PRINTTOSCREEN = "Y";
  run(VNDITMTBL, {F2, ALT_P, [] {
                    EXPECT_EQ(PRINTTOSCREEN.view(), "N");
                    EXPECT_EQ(REPORTDEVICE.trimmed(), "LPT1");
                    EXPECT_EQ(at(24, 52, 3), "OFF");
                  },
                  ESC});
  // The switch is a global, so the N from the first table carries over and Alt-P turns it back on.
  // F2 must not raise the count here, as this table does not use the vendor list's hook.
  run(ITMVNDTBL, {F2, ALT_P, [] { EXPECT_EQ(at(24, 52, 3), "ON "); }, ESC});  // its F2 is not plugged in
  // Unplugs the hook before lists goes out of scope; a later F2 would otherwise call a lambda with
  // a dangling reference.
  set_print_hook(PrintHook::VENDOR_PRICE_LIST, nullptr);
  EXPECT_EQ(lists, 1);
  EXPECT_EQ(PRINTTOSCREEN.view(), "Y");
}

TEST_F(VendorPrices, AnAddShowsTheNamesBesideTheCodesAndDatesThePriceToday) {
  // The price file is empty, so the form opens first. Passing each code shows its name, and
  // passing the rate fills in today's date; Enter on the date then saves.
  run(VNDITMTBL, {[] {
                    EXPECT_TRUE(on_screen("V E N D O R  - I T E M    F O R M"));
                    EXPECT_EQ(at(11, 33, 30), std::string(30, ' '));
                  },
                  "v1", ENTER, [] { EXPECT_EQ(at(11, 33, 14), "Anna Supplies "); },
                  "i2", ENTER, [] { EXPECT_EQ(at(12, 38, 7), "Gadget "); },
                  "4.75", ENTER, [] { EXPECT_EQ(at(14, 44, 8), format_mmddyy(today())); },
                  ENTER, [] { EXPECT_EQ(at(7, 3, 6), "V1    "); }, ESC});
  VNI.VNDCD = "V1";
  VNI.ITMCDGRP = "I2";
  ASSERT_EQ(files::VNDITM.get(VNI_VNDKEY), 0);
  EXPECT_DOUBLE_EQ(VNI.RATE, 4.75);
  EXPECT_EQ(VNI.DT, today());
}

TEST_F(VendorPrices, AChangeKeepsThePairAndItsDate) {
  // A date of 1000 cannot be mistaken for today, so finding it after the change proves that only
  // new prices are dated automatically.
  add_price("V1", "I1", 12, 1000);
  add_price("V9", "I1", 19, 1000);
  run(VNDITMTBL, {DOWN, ENTER, [] {
                    EXPECT_TRUE(cursor_at(11, 24));
                    EXPECT_EQ(at(11, 33, 30), std::string(30, ' '));  // V9 is no vendor
                    EXPECT_EQ(at(12, 38, 7), "Widget ");
                  },
                  CTRL_ESC, UP, ENTER, ENTER, ENTER, "13", ENTER, CTRL_ENTER, ESC});
  VNI.VNDCD = "V1";
  VNI.ITMCDGRP = "I1";
  ASSERT_EQ(files::VNDITM.get(VNI_VNDKEY), 0);
  EXPECT_DOUBLE_EQ(VNI.RATE, 13);
  EXPECT_EQ(VNI.DT, 1000);
}

TEST_F(VendorPrices, ThePairOfVendorAndItemIsRefusedTwice) {
  add_price("V1", "I1", 12);
  // The pair is tested when the item is completed, yet the cursor returns to the vendor, the first
  // half of the key. Enter keeps V1, and I2 makes the pair new.
  run(VNDITMTBL, {INS, "V1", ENTER, "I1", ENTER, [] {
                    EXPECT_TRUE(on_screen("CREATES DUPLICATE KEY"));
                    EXPECT_TRUE(cursor_at(11, 24));
                  },
                  ENTER, "I2", CTRL_ENTER,  // the same vendor with another item is accepted
                  INS, "V2", ENTER, "I1", CTRL_ENTER, ESC});
  // V1 with I1, V1 with I2 and V2 with I1: each code may repeat as long as the pair does not.
  EXPECT_EQ(files::VNDITM.records(VNI_VNDKEY), 3);
}

TEST_F(VendorPrices, AnUnknownCodeOpensItsTableAndChoosingNothingStays) {
  struct Case {
    const char* what;
    int row;            // the code's row; its name stands beside it
    int name_col;
    int next_row;       // of the field after it
    const char* title;  // of the pick list
    const char* last;   // the name of the last record, which the list offers after "ZZ"
  };
  // The same steps run for both codes. The last record is V2 in the vendor list and I2 in the item
  // list, so these are the names expected after ZZ.
  for (Case c : {Case{"vendor", 11, 33, 12, "V E N D O R S", "Bert Wholesale"},
                 Case{"item", 12, 38, 14, "I T E M S   L I S T", "Gadget"}}) {
    SCOPED_TRACE(c.what);
    // The script is pushed by hand because its first keys depend on the case, while run takes a
    // fixed list.
    screen::clear_script();
    // The item field comes after the vendor, so a valid vendor has to be completed first.
    if (c.row == 12) {
      screen::type("V1");
      screen::push_key(ENTER);
    }
    screen::type("ZZ");
    screen::push_key(ENTER);
    // The check refers to the loop's own c, so it has to run within this pass; the call of the
    // table below uses the script up before c changes.
    screen::push_action([&] { EXPECT_TRUE(on_screen(c.title)); });
    screen::push_key(ESC);
    screen::push_action([&] {
      EXPECT_FALSE(on_screen(c.title));
      EXPECT_TRUE(cursor_at(c.row, 24));
    });
    screen::push_key(ENTER);  // the list again, positioned after ZZ: Enter takes the last one
    screen::push_key(ENTER);
    screen::push_action([&] {
      EXPECT_EQ(at(c.row, c.name_col, static_cast<int>(std::string(c.last).size())), c.last);
      EXPECT_TRUE(cursor_at(c.next_row, 24));
    });
    // Leaves the form without saving, so the file is empty again for the second case and the form
    // opens at once there too.
    screen::push_key(CTRL_ESC);
    VNDITMTBL();  // the file is empty: the form opens at once
    EXPECT_EQ(screen::keys_left(), 0u);
  }
  EXPECT_EQ(files::VNDITM.records(VNI_VNDKEY), 0);
}

// ---- the printer setup ----

class PrinterSetup : public ProcedureTest {
 protected:
  void SetUp() override {
    ProcedureTest::SetUp();
    for (const char* id : {"EPSON FX SERIES", "HP LASERJET III"}) {
      CLEAR(PRN);
      PRN.ID = id;
      ASSERT_EQ(files::RP3PNTR.add(), 0);
    }
    for (const char* name : {"LPT1", "LPT2"}) {
      CLEAR(POR);
      POR.NAME = name;
      ASSERT_EQ(files::RP3PORT.add(), 0);
    }
    CLEAR(CFG);  // as start-up leaves a new installation's record
    ASSERT_EQ(files::RP3CNFG.add(), 0);
    // Reading record 1 makes it the current record, which the later put calls rewrite.
    ASSERT_EQ(files::RP3CNFG.get(1), 0);
    // The setup form is called as a change. A save sets this to 0, so the value left afterwards
    // tells whether anything was written.
    REQUEST = REQ_CHANGE;
  }
  static void fill_slots() {
    for (auto [printer, port] : {std::pair{&CFG.PNTRA, &CFG.PORTA}, {&CFG.PNTRB, &CFG.PORTB},
                                 {&CFG.PNTRC, &CFG.PORTC}, {&CFG.PNTRD, &CFG.PORTD}}) {
      *printer = "EPSON FX SERIES";
      *port = "LPT2";
    }
    // Stores the filled buffer, so that the form starts from values that are also on file.
    ASSERT_EQ(files::RP3CNFG.put(), 0);
  }
  // The window's corner: it has no position of its own.
  static std::pair<int, int> corner() {
    // Looks for the title and works back to the left edge. The found index counts from 0, so
    // adding 1 gives the column, and the title starts 13 columns in: index 30 means left edge 18.
    // Without the window the result is 0, 0.
    for (int r = 1; r <= 25; ++r)
      if (auto c = row(r).find("Setup Printer/Port"); c != std::string::npos) return {r, static_cast<int>(c) + 1 - 13};
    return {0, 0};
  }
  // The screen position of a slot's printer (port = false) or port field.
  static std::pair<int, int> slot(char letter, bool port = false) {
    // Slots stand on consecutive lines from the fifth below the top. The port of D is therefore at
    // top + 8, left + 32.
    auto [top, left] = corner();
    return {top + 5 + (letter - 'A'), left + (port ? 32 : 9)};
  }
  static bool cursor_on(char letter, bool port = false) {
    auto [r, c] = slot(letter, port);
    return cursor_at(r, c);
  }
  static std::string stored(Text<20> CFGRecord::*field) {
    // Clearing the buffer first makes sure that the answer comes from the file. CFG holds the
    // stored record afterwards, and some tests go on to read its other fields.
    CLEAR(CFG);
    return files::RP3CNFG.get(1) == 0 ? (CFG.*field).trimmed() : "(none)";
  }
};

TEST_F(PrinterSetup, ABlankPrinterInSlotAOpensTheListAndChoosingNothingStays) {
  // Esc in the list leaves slot A blank and current, so Enter opens the list again. The printers
  // come in name order, and Down leads to the second. Ctrl-Esc then gives the choice up, which the
  // last two checks confirm in REQUEST and on file.
  run(UPDCNFG, {[] {
                  EXPECT_TRUE(on_screen("Record will be Changed"));
                  EXPECT_TRUE(cursor_on('A'));
                },
                ENTER, [] { EXPECT_TRUE(on_screen("Select a Printer")); }, ESC, [] {
                  EXPECT_FALSE(on_screen("Select a Printer"));
                  EXPECT_TRUE(cursor_on('A'));
                },
                ENTER, DOWN, ENTER, [] {
                  auto [r, c] = slot('A');
                  EXPECT_EQ(at(r, c, 15), "HP LASERJET III");
                  EXPECT_TRUE(cursor_on('A', true));
                },
                CTRL_ESC});
  EXPECT_EQ(REQUEST, REQ_CHANGE);
  EXPECT_EQ(stored(&CFGRecord::PNTRA), "");  // nothing saved
}

// Slot A is not among the cases: a blank there opens the printer list instead of clearing the
// port.
TEST_F(PrinterSetup, BlankingThePrinterOfSlotsBToDClearsItsPortAndMovesOn) {
  struct Case {
    char letter;
    // Each slot has two fields, printer and port, so B is reached after 2 Enters, C after 4 and D
    // after 6.
    int enters_before;  // completed fields before the slot's printer
    char next;          // the next slot's printer, or 0 for the pause field
  };
  for (Case c : {Case{'B', 2, 'C'}, Case{'C', 4, 'D'}, Case{'D', 6, 0}}) {
    SCOPED_TRACE(c.letter);
    // The previous pass saved a blank slot, so the values are written anew each time.
    fill_slots();
    screen::clear_script();
    for (int i = 0; i < c.enters_before; ++i) screen::push_key(ENTER);
    screen::push_action([&] { EXPECT_TRUE(cursor_on(c.letter)); });
    // Twenty blanks cover the whole width of the name field, so nothing of the old name remains.
    screen::type(std::string(20, ' '));  // overwrite mode: the name is typed over
    screen::push_key(ENTER);
    screen::push_action([&] {
      auto [r, col] = slot(c.letter, true);
      EXPECT_EQ(at(r, col, 4), "    ");
      if (c.next)
        EXPECT_TRUE(cursor_on(c.next));
      else
        EXPECT_TRUE(on_screen("Press ENTER to accept"));
    });
    if (c.next)
      for (char s = c.next; s <= 'D'; ++s) {
        // The remaining slots are still filled, so each takes two Enters, for printer and port.
        // Blanking B leaves C and D, which makes four.
        screen::push_key(ENTER);
        screen::push_key(ENTER);
      }
    screen::push_key(ENTER);  // the pause field: the save follows
    UPDCNFG();
    EXPECT_EQ(screen::keys_left(), 0u);
    EXPECT_EQ(REQUEST, 0);
    CLEAR(CFG);
    ASSERT_EQ(files::RP3CNFG.get(1), 0);
    const Text<4>* port = c.letter == 'B' ? &CFG.PORTB : c.letter == 'C' ? &CFG.PORTC : &CFG.PORTD;
    EXPECT_TRUE(port->blank());
    // Slot A's port must survive, which shows that the blanking reached one slot only.
    EXPECT_EQ(CFG.PORTA.trimmed(), "LPT2");
    // The save set the request to 0; the next pass needs a change again.
    REQUEST = REQ_CHANGE;
  }
}

TEST_F(PrinterSetup, ANameInAnotherCaseIsFoundAndKeptAsTypedAndTheSaveWritesRecordOne) {
  // The Enter after lpt1 completes the port. The next three pass the blank printers of B, C and D,
  // whose ports are skipped, and lead to the pause field.
  run(UPDCNFG, {"hp laserjet iii", ENTER, [] {
                  EXPECT_FALSE(on_screen("Select a Printer"));
                  EXPECT_TRUE(cursor_on('A', true));
                },
                "lpt1", ENTER, ENTER, ENTER, ENTER, [] { EXPECT_TRUE(on_screen("Press ENTER to accept")); },
                ENTER});
  EXPECT_EQ(REQUEST, 0);
  EXPECT_EQ(stored(&CFGRecord::PNTRA), "hp laserjet iii");
  EXPECT_EQ(CFG.PORTA.trimmed(), "lpt1");
  EXPECT_NE(files::RP3CNFG.get(2), 0);  // one record only
}

TEST_F(PrinterSetup, ABufferNotReadFromTheFileIsSavedAsRecordOne) {
  ASSERT_EQ(files::RP3CNFG.share(), 0);  // opened again: no current record
  CLEAR(CFG);
  // Nothing marks a current record now, yet the save must rewrite record 1 and not add a second
  // one, which the last check would find.
  run(UPDCNFG, {"HP LASERJET III", ENTER, "LPT1", ENTER, ENTER, ENTER, ENTER, ENTER});
  EXPECT_EQ(REQUEST, 0);
  EXPECT_EQ(stored(&CFGRecord::PNTRA), "HP LASERJET III");
  EXPECT_NE(files::RP3CNFG.get(2), 0);
}

TEST_F(PrinterSetup, ThePauseFieldTakesOnlyEnter) {
  CFG.PNTRA = "EPSON FX SERIES";
  CFG.PORTA = "LPT1";
  ASSERT_EQ(files::RP3CNFG.put(), 0);
  int beeps = 0;
  // Five Enters suffice: printer and port of A, then one for each blank slot. The beeps are noted
  // on arrival at the pause field, so the three counted are those of x, the blank and F2.
  run(UPDCNFG, {ENTER, ENTER, ENTER, ENTER, ENTER, [&] { beeps = screen::beep_count(); }, "x", " ", F2, [&] {
                  EXPECT_EQ(screen::beep_count(), beeps + 3);
                  EXPECT_TRUE(on_screen("Press ENTER to accept"));
                },
                ENTER});
  EXPECT_EQ(REQUEST, 0);
}

TEST_F(PrinterSetup, ASaveAfterAnotherChangeShowsItAndARemovedRecordIsAddedBack) {
  fill_slots();
  // Another station's writes, as SQL on the file itself.
  const auto sql = [](const char* statement) {
    // Writes through the file's own database handle, past the buffer CFG, so the open form cannot
    // know of the change until it saves.
    ASSERT_EQ(sqlite3_exec(files::RP3CNFG.db(), statement, nullptr, nullptr, nullptr), SQLITE_OK);
  };
  // The first Ctrl-Enter is refused: the form reloads the stored record, drops the typed printer
  // and returns to slot A. The second one saves, so B keeps EPSON and D's port the other station's
  // LPT1.
  run(UPDCNFG, {ENTER, ENTER, "HP LASERJET III", [&] { sql("UPDATE RP3CNFG SET PORTD = 'LPT1'"); }, CTRL_ENTER, [] {
                  EXPECT_TRUE(on_screen("CHANGED BY ANOTHER STATION"));
                  EXPECT_TRUE(cursor_on('A'));
                  auto [r, c] = slot('B');
                  EXPECT_EQ(at(r, c, 15), "EPSON FX SERIES");  // the stored values are back
                  auto [pr, pc] = slot('D', true);
                  EXPECT_EQ(at(pr, pc, 4), "LPT1");
                },
                CTRL_ENTER});
  EXPECT_EQ(REQUEST, 0);
  EXPECT_EQ(stored(&CFGRecord::PNTRB), "EPSON FX SERIES");
  EXPECT_EQ(CFG.PORTD.trimmed(), "LPT1");

  REQUEST = REQ_CHANGE;
  // A missing record is no conflict: the form adds its own values back at the first Ctrl-Enter,
  // without a message.
  run(UPDCNFG, {ENTER, ENTER, "HP LASERJET III", [&] { sql("DELETE FROM RP3CNFG"); }, CTRL_ENTER});
  EXPECT_EQ(REQUEST, 0);
  sqlite3_stmt* st = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(files::RP3CNFG.db(), "SELECT PNTRB FROM RP3CNFG", -1, &st, nullptr), SQLITE_OK);
  ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
  // The text belongs to the statement and is valid only until the next step, so it is compared
  // before the query goes on.
  EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)), "HP LASERJET III");
  EXPECT_EQ(sqlite3_step(st), SQLITE_DONE);  // one record
  // Releases the statement, which would otherwise keep the database from closing in the fixture's
  // teardown.
  sqlite3_finalize(st);
}

TEST_F(PrinterSetup, ThePickListsOnlyChoose) {
  REQUEST = REQ_PICK;
  // The typed hp finds the upper-case name. Ins and Del would open a form or a confirmation in a
  // table that maintains records; here the Enter that follows still makes the choice.
  run(VUPNTR, {"hp", [] { EXPECT_EQ(at(7, 35, 2), "hp"); }, INS, DEL, ENTER});
  EXPECT_EQ(REQUEST, 0);
  EXPECT_EQ(PRN.ID.trimmed(), "HP LASERJET III");
  REQUEST = REQ_PICK;
  // Ctrl-Enter opens no change form in this list, so the final Enter picks the port under the bar.
  run(VUPORT, {DOWN, CTRL_ENTER, ENTER});
  EXPECT_EQ(REQUEST, 0);
  EXPECT_EQ(POR.NAME.trimmed(), "LPT2");
}

TEST_F(PrinterSetup, AnEmptyPrinterFileReturnsAtOnceWithNothingChosen) {
  // Erasing works on the record just read, so each of the two seeded printers is fetched by its
  // position first.
  for (int32_t position : {1, 2}) {
    ASSERT_EQ(files::RP3PNTR.get(position), 0);
    ASSERT_EQ(files::RP3PNTR.erase(), 0);
  }
  REQUEST = REQ_PICK;
  // Returning without a key leaves the request as it was, the same sign of "nothing chosen" that
  // Esc gives.
  run(VUPNTR, {});
  EXPECT_EQ(REQUEST, REQ_PICK);
  // From the setup: slot A stays current.
  REQUEST = REQ_CHANGE;
  run(UPDCNFG, {ENTER, [] { EXPECT_TRUE(cursor_on('A')); }, CTRL_ESC});
}

// ---- help ----

TEST(MastersHelp, EveryTopicTheseScreensNameHasText) {
  // The help file is read directly and no screen or database is needed, so this is a plain test
  // without the fixture.
  const std::string file = screen::help_path("POS.HLP");  // as the build joins it
  ASSERT_FALSE(file.empty());
  for (const char* topic :
       {"VNDTBL", "SMANTBL", "TAXTBL", "VNDITTBL", "ITMVNTBL", "VNDCD", "VNDNAME", "VNDCONM", "VNDADD", "VNDCITY",
        "VNDSTATE", "VNDZIP", "VNDPHONE", "VNDEXT", "VNDALTPH", "VNDTERMS", "VNDFAX", "VNDOURNO", "SLMCD", "SLMNM",
        "TAXCD", "TAXDESC", "TAXRATE", "VNIVND", "VNIITEM", "VNIRATE", "VNIDATE", "UPDCNFG", "CFGPNTR", "CFGPORT",
        "VUPNTR", "VUPORT"}) {
    std::vector<std::string> lines;
    EXPECT_EQ(screen::read_help(file, topic, lines), screen::HelpLookup::Found) << topic;
    // A topic that exists but has fewer than two lines of text counts as missing its explanation.
    EXPECT_GE(lines.size(), 2u) << topic;
  }
}

}  // namespace
