// Number fields as the operator types into them (fractions in whole-number fields, letters,
// negative values), the required check fields of a vendor payment, a refused save in the company
// setup's header window, a changed line keeping its place in a line table, the payment table
// after a check spread over two purchases, and the help window's frame.
#include <gtest/gtest.h>

#include <fstream>

#include "masters/company.h"
#include "masters/table.h"
#include "purchasing/payments.h"
#include "purchasing_fixture.h"
#include "screen/cells.h"
#include "support/station.h"

using namespace tillmora;
using namespace tillmora::testing;

namespace {

// The company form: 20 rows from screen row 4; the header window from screen row 6.
constexpr int kFormTop = 4;
int form_row(int r) { return kFormTop + r - 1; }
// Change mode starts on the address (field 3): Enter through it, the city, state, zip, phone and
// the ten counters reaches the finance rate.
#define TO_RATE ENTER, ENTER, ENTER, ENTER, ENTER, ENTER, ENTER, ENTER, ENTER, ENTER, ENTER, ENTER, ENTER, ENTER, ENTER

class NumberFields : public ProcedureTest {
 protected:
  void SetUp() override {
    ProcedureTest::SetUp();
    open_company();
  }
};

TEST_F(NumberFields, TheFinanceRateShowsItsDecimalsAndTakesAWholeRateTypedWithThem) {
  run(PRMFRM, {TO_RATE, "2.00", ENTER, CTRL_ENTER});  // the header window saves, then the form
  ASSERT_EQ(files::PRMMST.get(1), 0);
  EXPECT_EQ(PRM.FINRATE, 2);
  run(PRMFRM, {[] { EXPECT_EQ(at(form_row(17), 33, 5), " 2.00"); }, CTRL_ESC});
}

TEST_F(NumberFields, AFractionInAWholeNumberFieldIsRefusedWithTheCursorInTheField) {
  struct Case {
    const char* typed;
    int field_row, field_col;  // window position of the field
  };
  for (const Case& c : {Case{"1.5", 17, 33}, Case{"1.25", 17, 33}}) {
    const int beeps = screen::beep_count();
    run(PRMFRM, {TO_RATE, c.typed, ENTER,
                 [&] {
                   EXPECT_EQ(screen::beep_count(), beeps + 1) << c.typed;
                   EXPECT_EQ(screen::cursor().row, form_row(c.field_row)) << c.typed;
                   EXPECT_TRUE(on_screen("Record will be Changed")) << c.typed;  // still the form
                 },
                 CTRL_ESC});
    ASSERT_EQ(files::PRMMST.get(1), 0);
    EXPECT_EQ(PRM.FINRATE, 0) << c.typed;
  }
  // A counter (a six-digit whole number) refuses a fraction too, instead of dropping the point.
  const int beeps = screen::beep_count();
  run(PRMFRM, {ENTER, ENTER, ENTER, ENTER, ENTER, ENTER, ENTER, "4.5", ENTER,
               [&] {
                 EXPECT_EQ(screen::beep_count(), beeps + 1);
                 EXPECT_EQ(screen::cursor().row, form_row(13));  // the quotation counter
               },
               "4", ENTER, CTRL_ESC});
}

TEST_F(NumberFields, LettersTypedIntoANumberAreRefusedWithTheBeep) {
  const int beeps = screen::beep_count();
  run(PRMFRM, {ENTER, ENTER, ENTER, ENTER, ENTER,  // to the sales order counter
               "x1y0",
               [&] {
                 EXPECT_EQ(screen::beep_count(), beeps + 2);
                 EXPECT_EQ(at(form_row(12), 33, 6), "10    ");  // no letter went in
               },
               CTRL_ENTER, CTRL_ENTER});
  ASSERT_EQ(files::PRMMST.get(1), 0);
  EXPECT_EQ(PRM.SONO, 10);
}

TEST_F(NumberFields, ANegativeValueShowsItsSign) {
  ASSERT_EQ(files::PRMMST.get(1), 0);
  PRM.INVNO = -5;
  PRM.FINRATE = -2;
  ASSERT_EQ(files::PRMMST.put(), 0);
  run(PRMFRM, {[] {
                 EXPECT_EQ(at(form_row(12), 55, 6), "    -5");
                 EXPECT_EQ(at(form_row(17), 33, 5), "-2.00");
               },
               CTRL_ESC});
  // A line quantity in a two-decimal field with no sign of its own.
  Decimal<7, 2> qty;
  qty = -2.0;
  Screen s{.row = 1, .col = 1, .height = 3, .width = 20, .items = {entry(2, 2, qty, pic_num(7, 2)), entry(2, 15)}};
  OPEN_SCREEN(s);
  EXPECT_EQ(at(2, 2, 7), "  -2.00");
  CLOSE_SCREEN(s);
}

// ---------------------------------------------------------------------------------------------

class PaymentFields : public PurchasingTest {
 protected:
  void SetUp() override {
    PurchasingTest::SetUp();
    purchase(12, "V1", 300.00);
    purchase(15, "V1", 150.00);
  }
};

// Payment form: window at row 8, column 12.
constexpr int kAmountRow = 8 + 5 - 1, kChequeRow = 8 + 6 - 1;

TEST_F(PaymentFields, TheCheckAmountAndNumberAreRequired) {
  int beeps = 0;
  run(PAYTBL, {ENTER, [&] { beeps = screen::beep_count(); },
               ENTER,  // no amount
               [&] {
                 EXPECT_EQ(screen::beep_count(), beeps + 1);
                 EXPECT_EQ(screen::cursor().row, kAmountRow);
               },
               " ", ENTER,  // a blank amount
               [&] {
                 EXPECT_EQ(screen::beep_count(), beeps + 2);
                 EXPECT_EQ(screen::cursor().row, kAmountRow);
               },
               "500", ENTER, ENTER, ENTER,  // no check number
               [&] {
                 EXPECT_EQ(screen::beep_count(), beeps + 3);
                 EXPECT_EQ(screen::cursor().row, kChequeRow);
               },
               CTRL_ENTER,  // the field's own rule lets Ctrl_Enter through, the form's does not
               [&] {
                 EXPECT_EQ(screen::beep_count(), beeps + 4);
                 EXPECT_EQ(screen::cursor().row, kChequeRow);
               },
               CTRL_ESC});
  EXPECT_TRUE(payments().empty());
}

TEST_F(PaymentFields, AfterACheckIsSpreadTheTableHighlightsTheLastPaymentWritten) {
  run(PAYTBL, {ENTER, "500", ENTER, ENTER, "C100", ENTER, "V1", ENTER, ENTER, ENTER, ENTER, ENTER,  // 300 to 12
               ENTER, ENTER, ENTER,                                                              // 150 to 15
               CTRL_ESC,  // 50.00 left unapplied
               [] {
                 EXPECT_EQ(at(10, 3, 6), "     2");
                 EXPECT_NE(screen::attr_at(10, 3), screen::attr_at(9, 3));  // payment 2 highlighted
                 EXPECT_EQ(screen::attr_at(9, 3), screen::attr_at(4, 3));
               },
               ESC});
  EXPECT_EQ(payments().size(), 2u);
}

// ---------------------------------------------------------------------------------------------

TEST_F(NumberFields, ASaveRefusedInTheHeaderWindowIsToldInTheWindow) {
  run(PRMFRM, {CTRL_ENTER,  // through the form to the header window
               [] {
                 EXPECT_TRUE(on_screen("INVOICE   HEADER"));
                 // Another station issues invoice 9 meanwhile.
                 Station other([](int) {
                   if (files::PRMMST.share() != 0 || files::PRMMST.get(1) != 0) return 10;
                   PRM.INVNO = 9;
                   return files::PRMMST.put() == 0 ? 0 : 11;
                 });
                 EXPECT_EQ(other.wait(), 0);
               },
               CTRL_ENTER,
               [] {
                 EXPECT_TRUE(on_screen("INVOICE   HEADER"));  // still the window
                 EXPECT_EQ(at(6 + 8 - 1, 26, 30), "  CHANGED BY ANOTHER STATION  ");
                 EXPECT_EQ(screen::cursor().row, 6 + 2 - 1);  // on the first header line
               },
               CTRL_ENTER});  // the second save goes through, and the form's after it
  ASSERT_EQ(files::PRMMST.get(1), 0);
  EXPECT_EQ(PRM.INVNO, 9);  // the other station's number stays
}

// ---------------------------------------------------------------------------------------------

class LineTables : public ProcedureTest {};

TEST_F(LineTables, AChangedLineKeepsItsPlace) {
  for (const char* cd : {"V1", "V2", "V3"}) {
    CLEAR(VND);
    VND.CD = cd;
    VND.NAME = std::string("Name ") + cd;
    ASSERT_EQ(files::VNDMST.add(), 0);
  }
  // The lines in the order they were read (record order), as the document line tables list them.
  ListTable t({.file = &files::VNDMST,
               .build =
                   [](std::vector<ListEntry>& l) {
                     for (int32_t p = 1; p <= 3; ++p) l.push_back({p, ""});
                   }},
              {.screen = {.row = 1, .col = 1, .height = 10, .width = 40, .colour = 0x1B},
               .list_row = 2, .list_col = 2, .list_width = 30, .rows = 5, .lines = 1,
               .columns = {column(0, 2, VND.CD, pic_text(6)), column(0, 10, VND.NAME, pic_text(20))},
               .form = [] {
                 VND.NAME = "Changed";
                 ASSERT_EQ(files::VNDMST.put(), 0);
                 REQUEST = 0;
               }});
  run([&] { t.run(); }, {DOWN, ENTER,
                         [] {
                           EXPECT_EQ(at(2, 2, 16), "V1      Name V1 ");
                           EXPECT_EQ(at(3, 2, 16), "V2      Changed ");
                           EXPECT_EQ(at(4, 2, 16), "V3      Name V3 ");
                           EXPECT_NE(screen::attr_at(3, 2), screen::attr_at(2, 2));  // still highlighted
                         },
                         ESC});
}

// ---------------------------------------------------------------------------------------------

TEST_F(LineTables, TheHelpWindowsSeparatorJoinsItsSideBorders) {
  std::ofstream("POS.HLP", std::ios::binary) << "[TOPIC]\nSome help.\n";
  HELP("POS.HLP");
  Text<4> v;
  Screen s{.row = 1, .col = 1, .height = 3, .width = 20,
           .items = {entry(2, 2, v, pic_text(4), 0, "TOPIC"), entry(2, 10)}};
  OPEN_SCREEN(s);
  screen::script({F1});
  screen::push_action([] {
    ASSERT_TRUE(on_screen("Esc - Close"));
    int row = 0;
    for (int r = 1; r <= screen::ROWS && !row; ++r)
      if (screen::row_text(r).find("Esc - Close") != std::string::npos) row = r - 1;
    const std::string line = screen::row_text(row);  // code page 437
    const std::size_t left = line.find('\xC7'), right = line.find('\xB6');  // the joints
    ASSERT_NE(left, std::string::npos) << line;
    ASSERT_NE(right, std::string::npos) << line;
    EXPECT_EQ(line.substr(left + 1, right - left - 1), std::string(right - left - 1, '\xC4'));
    // The side borders go on below the separator.
    EXPECT_EQ(screen::char_at(row + 1, static_cast<int>(left) + 1), 0xBA);
  });
  screen::script({ESC, ESC});
  ACCEPT();
  CLOSE_SCREEN(s);
}

}  // namespace
