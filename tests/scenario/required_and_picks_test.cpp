// The serial-number pick list of the lines that take a unit out of stock only chooses; the
// required fields and Y/N answers keep the cursor until they are given; an invoice left overpaid
// by a line is told at once, over the line table. Each test ends with the books agreeing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "maintenance/books_check.h"
#include "masters/doc_numbers.h"
#include "masters/serials.h"
#include "masters_fixture.h"
#include "purchasing/purchase_lines.h"
#include "sales/invoices.h"
#include "sales/returns.h"
#include "sales/rmas.h"
#include "support/item_records.h"
#include "support/shop_seed.h"

using namespace tillmora;
using namespace tillmora::testing;

namespace {

constexpr const char* kSerialTitle = "I T E M   S E R I A L #";
constexpr const char* kExitWarning = "This item has to be serialized. Please enter serial#.";

class RequiredAndPicks : public ProcedureTest {
 protected:
  void SetUp() override {
    ProcedureTest::SetUp();
    open_company();
    add_salesperson();
    add_tax_code("01", 0.0);
    add_customer();
    add_vendor();
  }
  void TearDown() override {
    EXPECT_EQ(books::check(), std::vector<std::string>{});
    ProcedureTest::TearDown();
  }
  static int current_field() { return screen::current_screen()->state.current; }
  static void serial_item(const std::string& code, const std::vector<std::string>& units) {
    add_stocked_item(code, static_cast<int>(units.size()), static_cast<int64_t>(units.size()), "Y", 100.00);
    for (const std::string& u : units) add_unit(code, u);
  }
  static void read_tax() {
    TAX.CD = "01";
    ASSERT_EQ(files::TAXMST.get(TAX_KEY), 0);
  }
  // The lines of invoice 1 (on file, its header in the buffer), as its form opens them.
  static void invoice_lines() {
    INV.INVNO = 1;
    ASSERT_EQ(files::INVOICE.get(INV_NOKEY), 0);
    read_tax();
    NEWDOC = 0;
    invoicing::current_run() = {};
    invoicing::current_run().header = files::INVOICE.pointer();
    REQUEST = REQ_CHANGE;
  }
  // Open sales order 5 with one line of `qty` SR1.
  static void sales_order(double qty) {
    add_sales_order(5);
    ASSERT_TRUE(store_counter(Counter::SONO, 5));
    add_line(files::SLOITM, SOI.SONO, SOI.ITMCDGRP, SOI.QTY, SOI.RATE, 5, "SR1", qty, 100.00);
  }
  // RMA A100, with no items yet; its item table.
  static void rma() {
    add_rma();
    ASSERT_TRUE(store_counter(Counter::RMANO, 1));
    REQUEST = REQ_CHANGE;
  }
  // Purchase 1 of vendor V1, with no lines yet; its line table.
  static void purchase() {
    CLEAR(PUR);
    PUR.PURNO = 1;
    PUR.VNDCD = "V1";
    PUR.TAXCD = "01";
    ASSERT_EQ(files::PURCHASE.add(), 0);
    ASSERT_TRUE(store_counter(Counter::PURNO, 1));
    ASSERT_EQ(files::PURCHASE.get(1), 0);
    read_tax();
    REQUEST = REQ_CHANGE;
  }
  static bool read_invoice(int no) {
    INV.INVNO = no;
    return files::INVOICE.get(INV_NOKEY) == 0;
  }
};

// The invoice form's keys up to the linked order's number (the empty table opens the form).
#define LINK(order) ENTER, ENTER, ENTER, order, ENTER

// ---------------------------------------------------------------------------------------------
// The pick list of the units in stock: Ins, Del and Ctrl_Enter do nothing (a unit made there
// would be sold or sent without ever having been received); Enter chooses.

enum class Caller { INVOICE_LINE, ORDER_TAKEN_OVER, RMA_ITEM };

class UnitPickList : public RequiredAndPicks, public ::testing::WithParamInterface<Caller> {
 protected:
  // Checks made on the pick list: its keys, then Ins, Del and Ctrl_Enter, which open no form.
  static void on_the_list() {
    EXPECT_TRUE(on_screen(kSerialTitle));
    EXPECT_NE(row(25).find("Enter -Choose"), std::string::npos);
    EXPECT_EQ(row(25).find("Ins -Add"), std::string::npos);
    EXPECT_EQ(row(25).find("Del -Delete"), std::string::npos);
  }
  static void no_form() {
    EXPECT_FALSE(on_screen("Serial No.:"));
    EXPECT_TRUE(on_screen(kSerialTitle));
  }
};

TEST_P(UnitPickList, OnlyChoosesAUnitInStock) {
  serial_item("SR1", {"AAA1", "BBB2"});
  // An unknown serial number opens the list; Ins, Del and Ctrl_Enter change nothing; Enter takes
  // the highlighted unit (the first, AAA1).
#define PICK "ZZZ9", ENTER, on_the_list, INS, no_form, DEL, no_form, CTRL_ENTER, no_form, ENTER
  switch (GetParam()) {
    case Caller::INVOICE_LINE:
      add_invoice(1, 0, 0, 0, [] { INV.TAXCD = "01"; });
      ASSERT_TRUE(store_counter(Counter::INVNO, 1));
      invoice_lines();
      run(INVITMTBL, {"SR1", ENTER, ENTER, ENTER, PICK, ENTER, ESC});
      break;
    case Caller::ORDER_TAKEN_OVER:
      sales_order(1);
      run(INVTBL, {LINK("5"), CTRL_ENTER, ENTER,  // the notice
                   PICK,
                   ESC, ESC,  // the line table, the payment window
                   ESC});
      ASSERT_TRUE(read_invoice(1));
      EXPECT_DOUBLE_EQ(INV.INVAMT, 100.00);
      break;
    case Caller::RMA_ITEM:
      rma();
      run(RMAITMTBL, {"SR1", ENTER, PICK, ENTER, ESC});
      break;
  }
#undef PICK
  EXPECT_EQ(units_on_file(), std::vector<std::string>{"SR1/BBB2"});
  EXPECT_EQ(stock("SR1"), 1);
}

INSTANTIATE_TEST_SUITE_P(Callers, UnitPickList,
                         ::testing::Values(Caller::INVOICE_LINE, Caller::ORDER_TAKEN_OVER, Caller::RMA_ITEM),
                         [](const auto& info) {
                           switch (info.param) {
                             case Caller::INVOICE_LINE: return std::string("InvoiceLine");
                             case Caller::ORDER_TAKEN_OVER: return std::string("OrderTakenOver");
                             default: return std::string("RmaItem");
                           }
                         });

// An item with no unit in stock: the list does not open (its form would make one) and the line
// form says why.
TEST_F(RequiredAndPicks, AnRmaItemOfAnItemWithNoUnitInStockIsRefusedSayingWhy) {
  serial_item("SR2", {});
  rma();
  const int beeps = screen::beep_count();
  run(RMAITMTBL, {"SR2", ENTER, "X1", ENTER,
                  [&] {
                    EXPECT_TRUE(on_screen(kNoUnitInStock));
                    EXPECT_FALSE(on_screen(kSerialTitle));
                    EXPECT_FALSE(on_screen("Serial No.:"));
                    EXPECT_EQ(current_field(), 3);
                    EXPECT_EQ(screen::beep_count(), beeps + 1);
                  },
                  CTRL_ESC});
  EXPECT_EQ(units_on_file(), std::vector<std::string>{});
  EXPECT_EQ(stock("SR2"), 0);
  EXPECT_EQ(files::RMAITM.records(RMI_KEY), 0);
}

// ---------------------------------------------------------------------------------------------
// Required fields and Y/N answers.

// The exit warning of a serialisation window: a blank answer is not an answer (the warning stays,
// with the beep); N goes back to the serial number, which is required too.
enum class Window { PURCHASE_LINE, ORDER_TAKEN_OVER };

class ExitWarning : public RequiredAndPicks, public ::testing::WithParamInterface<Window> {};

TEST_P(ExitWarning, WantsYOrNAndTheSerialNumberIsRequired) {
  int beeps = 0;
  const auto warned = [&beeps] {
    EXPECT_TRUE(on_screen(kExitWarning));
    beeps = screen::beep_count();
  };
  const auto still_warned = [&beeps] {
    EXPECT_TRUE(on_screen(kExitWarning));
    EXPECT_EQ(screen::beep_count(), beeps + 1);
  };
  const auto back_on_the_serial = [&beeps] {
    EXPECT_FALSE(on_screen(kExitWarning));
    EXPECT_TRUE(on_screen("I T E M   S E R I A L I Z A T I O N   F O R M"));
    beeps = screen::beep_count();
  };
  const auto serial_refused = [&beeps] {
    EXPECT_TRUE(on_screen("I T E M   S E R I A L I Z A T I O N   F O R M"));
    EXPECT_EQ(screen::beep_count(), beeps + 1);
  };
  if (GetParam() == Window::PURCHASE_LINE) {
    add_stocked_item("SR1", 0, 0, "Y");
    purchase();
    run(PURITMTBL, {"SR1", ENTER, "1", ENTER, "5", ENTER,  // item, quantity, cost: the window
                    ESC, warned, ENTER, still_warned, "N", ENTER, back_on_the_serial,
                    ENTER, serial_refused, "P-1", ENTER, ESC});
    EXPECT_EQ(units_on_file(), std::vector<std::string>{"SR1/P-1"});
    EXPECT_EQ(stock("SR1"), 1);
  } else {
    serial_item("SR1", {"AAA1"});
    sales_order(1);
    run(INVTBL, {LINK("5"), CTRL_ENTER, ENTER,  // the notice
                 ESC, warned, ENTER, still_warned, "N", back_on_the_serial, "AAA1", ENTER,
                 ESC, ESC,  // the line table, the payment window
                 ESC});
    EXPECT_EQ(units_on_file(), std::vector<std::string>{});
    EXPECT_EQ(stock("SR1"), 0);
  }
}

INSTANTIATE_TEST_SUITE_P(Windows, ExitWarning, ::testing::Values(Window::PURCHASE_LINE, Window::ORDER_TAKEN_OVER),
                         [](const auto& info) {
                           return std::string(info.param == Window::PURCHASE_LINE ? "PurchaseLine" : "OrderTakenOver");
                         });

// The RMA's authorisation number and sequence number: blank or 0 keeps the cursor there, with
// Enter and with Ctrl_Enter, and nothing is written.
TEST_F(RequiredAndPicks, AnRmaWantsItsAuthorisationAndSequenceNumbers) {
  int beeps = 0;
  const auto count = [&beeps] { beeps = screen::beep_count(); };
  const auto refused_on = [&beeps](int field) {
    return [&beeps, field] {
      EXPECT_EQ(current_field(), field);
      EXPECT_EQ(screen::beep_count(), beeps + 1);
      beeps = screen::beep_count();
    };
  };
  CLEAR(RMA);
  REQUEST = REQ_ADD;
  run(RMAFRM, {count, "0", ENTER, refused_on(2), "7", ENTER, ENTER, ENTER,  // date, ship via
               ENTER, refused_on(5), CTRL_ENTER, refused_on(5), CTRL_ESC});
  EXPECT_EQ(files::RMA.records(RMA_KEY), 0);
  EXPECT_EQ(counter(Counter::RMANO), 0);
}

// A return line of a serialised item brings back one unit, which needs its serial number.
TEST_F(RequiredAndPicks, AReturnLineOfASerialisedItemWantsTheSerialNumber) {
  serial_item("SR1", {});
  add_invoice(1, 0);
  ASSERT_TRUE(store_counter(Counter::INVNO, 1));
  CLEAR(SRE);
  SRE.SRNO = 1;
  SRE.INVNO = 1;
  SRE.CSTCD = "C1";
  SRE.TAXCD = "01";
  ASSERT_EQ(files::SRETURN.add(), 0);
  ASSERT_TRUE(store_counter(Counter::SRNO, 1));
  read_tax();
  ASSERT_EQ(files::SRETURN.get(1), 0);
  REQUEST = REQ_CHANGE;
  int beeps = 0;
  run(SLSRTNITMTBL, {"SR1", ENTER, [&] { beeps = screen::beep_count(); }, CTRL_ENTER,
                     [&] {
                       EXPECT_EQ(current_field(), 3);
                       EXPECT_EQ(screen::beep_count(), beeps + 1);
                       EXPECT_EQ(files::SRETITM.records(SLI_KEY), 0);
                     },
                     "R-1", CTRL_ENTER, ESC});
  EXPECT_EQ(units_on_file(), std::vector<std::string>{"SR1/R-1"});
  EXPECT_EQ(stock("SR1"), 1);
}

// ---------------------------------------------------------------------------------------------
// An invoice paid 105.00 whose lines (8 x 10.00 and 2 x 12.50) lose 80.00 or 70.00: the line
// table says so as soon as the line is written, and goes on.

struct Lowered {
  const char* name;
  bool deleted;           // the first line deleted, else its quantity changed to 1
  const char* overpaid;   // the message
  double amount;          // the invoice's amount afterwards
  int stock;              // IT1 on hand afterwards
};

void PrintTo(const Lowered& c, std::ostream* os) { *os << c.name; }

class OverpaidByALine : public RequiredAndPicks, public ::testing::WithParamInterface<Lowered> {};

TEST_P(OverpaidByALine, IsToldInTheLineTableRightAfterTheWrite) {
  const Lowered& c = GetParam();
  add_stocked_item("IT1", 0, 10, "N", 10.00);
  add_invoice_received_in_full();
  const auto told = [&c] {
    EXPECT_TRUE(on_screen(c.overpaid));
    EXPECT_TRUE(on_screen("REFUND OR MOVE THE MONEY"));
    EXPECT_EQ(row(2).find("Item Code    Item Name"), 1u);  // over the line table
    ASSERT_TRUE(read_invoice(1));
    EXPECT_DOUBLE_EQ(INV.INVAMT, c.amount);  // the line's write has ended
  };
  const auto gone = [] {
    EXPECT_FALSE(on_screen("REFUND OR MOVE THE MONEY"));
    EXPECT_TRUE(on_screen("I N V O I C E   A M O U N T"));  // the line table goes on
  };
  if (c.deleted)
    run(INVTBL, {ENTER, ENTER, CTRL_ENTER, DEL, ENTER, told, ENTER, gone, ESC, ESC});
  else
    run(INVTBL, {ENTER, ENTER, CTRL_ENTER, ENTER, "1", CTRL_ENTER, told, ENTER, gone, ESC, ESC});
  // Leaving the table tells nothing again.
  EXPECT_FALSE(on_screen("REFUND OR MOVE THE MONEY"));
  ASSERT_TRUE(read_invoice(1));
  EXPECT_DOUBLE_EQ(INV.INVAMT, c.amount);
  EXPECT_DOUBLE_EQ(INV.AMTPAID, 105.00);
  EXPECT_EQ(stock("IT1"), c.stock);
}

INSTANTIATE_TEST_SUITE_P(Lines, OverpaidByALine,
                         ::testing::Values(Lowered{"Deleted", true, "INVOICE OVERPAID BY 80.00", 25.00, 8},
                                           Lowered{"QuantityLowered", false, "INVOICE OVERPAID BY 70.00", 35.00, 7}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
