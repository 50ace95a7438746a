// Orders taken over by invoices and purchases, as a shop tries them: an order whose number a
// completed order has, an order beyond the stock, a new invoice left with its order's deposit, an
// invoice left overpaid by a deleted line, and order numbers that would share their lines. Each
// test ends with the books agreeing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "documents/headers.h"
#include "files/dates.h"
#include "maintenance/books_check.h"
#include "masters/doc_numbers.h"
#include "masters_fixture.h"
#include "purchasing/purchase_orders.h"
#include "purchasing/purchases.h"
#include "sales/invoices.h"
#include "sales/quotations.h"
#include "sales/sales_orders.h"
#include "support/item_records.h"
#include "support/shop_seed.h"

using namespace tillmora;
using namespace tillmora::testing;

namespace {

class OrdersTakenOver : public ProcedureTest {
 protected:
  void SetUp() override {
    ProcedureTest::SetUp();
    open_company();
    add_salesperson();
    add_tax_code("01", 0.0, "County");
    add_customer();
    add_vendor();
    add_stocked_item("IT1", 10, 10, "N", 10.00);
    add_stocked_item("SR1", 1, 1, "Y", 100.00);
    add_unit("SR1", "AAA1");
  }
  void TearDown() override {
    EXPECT_EQ(books::check(), std::vector<std::string>{});
    ProcedureTest::TearDown();
  }
  static int current_field() { return screen::current_screen()->state.current; }

  static void sales_order(int no, const char* completed, double deposit = 0) {
    add_sales_order(no, [=] {
      SLO.DT = today() - 3;
      SLO.DEPOSIT = deposit;
      SLO.CHQNO = "777";
      SLO.COMPLETED = completed;
    });
    if (no > counter(Counter::SONO)) {
      ASSERT_TRUE(store_counter(Counter::SONO, no));
    }
  }
  static void sales_order_line(int no, const char* item, double qty, double rate) {
    add_line(files::SLOITM, SOI.SONO, SOI.ITMCDGRP, SOI.QTY, SOI.RATE, no, item, qty, rate);
  }
  // A completed sales order, named by the invoice that took it over (invoice 1, no lines).
  static void invoiced_order(int no) {
    sales_order(no, "Y");
    sales_order_line(no, "IT1", 5, 10.00);
    add_invoice(1, 0, 0, 0, [no] { INV.SLONO = no; });
    ASSERT_TRUE(store_counter(Counter::INVNO, 1));
  }
  static bool find_sales_order(int no, const char* completed) {
    SLO.SONO = no;
    SLO.COMPLETED = completed;
    return files::SLSORD.get(SLO_KEY) == 0;
  }
  static void purchase_order(int no, const char* completed) {
    CLEAR(PRO);
    PRO.PONO = no;
    PRO.COMPLETED = completed;
    PRO.PRIORITY = "1";
    PRO.VNDCD = "V1";
    PRO.TAXCD = "01";
    ASSERT_EQ(files::PURORD.add(), 0);
    if (no > counter(Counter::PONO)) {
      ASSERT_TRUE(store_counter(Counter::PONO, no));
    }
  }
  static void purchase_order_line(int no, const char* item, double qty, double rate) {
    add_line(files::POITM, POI.PONO, POI.ITMCDGRP, POI.QTY, POI.RATE, no, item, qty, rate);
  }
  static bool find_purchase_order(int no, const char* completed) {
    PRO.PONO = no;
    PRO.COMPLETED = completed;
    return files::PURORD.get(PRO_KEY) == 0;
  }
  // The lines of document `no` in `f`, whose buffer's document number is `number`.
  static int lines_of(KeyedFile& f, const Key& key, Long& number, int no) {
    int n = 0;
    f.set(key);
    while (f.next() == 0) n += number == no;
    return n;
  }
  static bool read_invoice(int no) {
    INV.INVNO = no;
    return files::INVOICE.get(INV_NOKEY) == 0;
  }
};

// The invoice form's keys up to the linked order's number (the empty table opens the form).
#define LINK(order) ENTER, ENTER, ENTER, order, ENTER

// ---------------------------------------------------------------------------------------------
// An order whose number a completed order has cannot be marked completed: it is refused before
// anything is written, saying why.

TEST_F(OrdersTakenOver, APurchaseOrderWhoseNumberACompletedOrderHasIsNotReceived) {
  add_stocked_item("A", 0, 0);
  purchase_order(1, "Y");
  purchase_order_line(1, "A", 5, 2.00);
  CLEAR(PUR);  // the purchase that received the completed order
  PUR.PURNO = 9;
  PUR.PONO = 1;
  PUR.VNDCD = "V1";
  ASSERT_EQ(files::PURCHASE.add(), 0);
  ASSERT_TRUE(store_counter(Counter::PURNO, 9));
  // An open order 1 from before numbers were kept apart.
  purchase_order(1, "N");
  purchase_order_line(1, "A", 2, 3.00);
  run(PURTBL, {"N", ENTER, INS, ENTER, ENTER, "1", ENTER,
               [] {
                 EXPECT_TRUE(on_screen(orders::kCompletedOrderHasNumber));
                 EXPECT_EQ(current_field(), 4);
               },
               CTRL_ESC, ESC});
  PUR.PURNO = 10;
  EXPECT_NE(files::PURCHASE.get(PUR_KEY), 0);
  EXPECT_EQ(counter(Counter::PURNO), 9);
  EXPECT_TRUE(find_purchase_order(1, "N"));
  EXPECT_EQ(stock("A"), 0);
}

TEST_F(OrdersTakenOver, ASalesOrderWhoseNumberACompletedOrderHasIsNotInvoiced) {
  invoiced_order(4);
  sales_order(4, "N");
  sales_order_line(4, "IT1", 1, 10.00);
  run(INVTBL, {ENTER, INS, ENTER, ENTER, "4", ENTER,
               [] {
                 EXPECT_TRUE(on_screen(orders::kCompletedOrderHasNumber));
                 EXPECT_EQ(current_field(), 4);
                 EXPECT_EQ(INV.CSTCD.trimmed(), "");
               },
               CTRL_ESC, ESC});
  EXPECT_FALSE(read_invoice(2));
  EXPECT_TRUE(find_sales_order(4, "N"));
  EXPECT_EQ(stock("IT1"), 10);
}

// ---------------------------------------------------------------------------------------------
// An invoice taking over an order keeps the line form's stock rules.

struct BeyondStock {
  const char* item;
  double qty;
};

class AnOrderBeyondStock : public OrdersTakenOver, public ::testing::WithParamInterface<BeyondStock> {};

TEST_P(AnOrderBeyondStock, IsRefusedOnTheOrderFieldAndNothingIsSold) {
  sales_order(5, "N", 20.00);
  sales_order_line(5, "IT1", 1, 10.00);
  sales_order_line(5, GetParam().item, GetParam().qty, 10.00);
  run(INVTBL, {LINK("5"),
               [] {
                 EXPECT_TRUE(on_screen(std::string("NOT ENOUGH STOCK: ") + GetParam().item));
                 EXPECT_EQ(current_field(), 4);
                 EXPECT_EQ(INV.CSTCD.trimmed(), "");
               },
               CTRL_ESC, ENTER});
  EXPECT_EQ(files::INVOICE.records(INV_NOKEY), 0);
  EXPECT_TRUE(find_sales_order(5, "N"));
  EXPECT_EQ(stock("IT1"), 10);
  EXPECT_EQ(stock("SR1"), 1);
  EXPECT_EQ(units_on_file(), std::vector<std::string>{"SR1/AAA1"});
}

INSTANTIATE_TEST_SUITE_P(Lines, AnOrderBeyondStock,
                         ::testing::Values(BeyondStock{"SR1", 2},    // two units, one in stock
                                           BeyondStock{"IT1", 10}),  // 1 + 10 of 10 in stock
                         [](const auto& info) { return std::string(info.param.item); });

// The unit the order was checked against is sold by another station before its serial number is
// asked for: the window says so instead of offering an empty list (whose form would make a unit),
// and leaving it leaves the order open with its deposit.
TEST_F(OrdersTakenOver, TheSerialisationWindowNeverMakesAUnit) {
  sales_order(5, "N", 20.00);
  sales_order_line(5, "IT1", 2, 10.00);
  sales_order_line(5, "SR1", 1, 100.00);
  auto sold_elsewhere = [] {
    add_invoice(9, 100.00);
    add_invoice_line(9, "SR1", 1, 100.00, "AAA1");
    ASSERT_TRUE(store_counter(Counter::INVNO, 9));
    ASSERT_EQ(files::SRLMST.get(stock::find_unit("SR1", "AAA1")), 0);
    ASSERT_EQ(files::SRLMST.erase(), 0);
    ITM.CDGRP = "SR1";
    ASSERT_EQ(files::ITMMST.get(ITM_KEY), 0);
    ITM.QTYBAL = 0;
    ASSERT_EQ(files::ITMMST.put(), 0);
  };
  run(INVTBL, {LINK("5"), CTRL_ENTER, sold_elsewhere, ENTER,  // the notice
               ENTER,  // a blank serial number: nothing to choose from
               [] {
                 EXPECT_TRUE(on_screen("NO UNIT OF THIS ITEM IN STOCK"));
                 EXPECT_TRUE(on_screen("I T E M   S E R I A L I Z A T I O N   F O R M"));
               },
               ESC, "Y",  // leave without the serial number: the invoice is left
               ESC});
  EXPECT_EQ(units_on_file(), std::vector<std::string>{});
  EXPECT_EQ(stock("SR1"), 0);
  EXPECT_EQ(stock("IT1"), 10);  // the copied line went with the invoice
  ASSERT_TRUE(read_invoice(1));
  EXPECT_DOUBLE_EQ(INV.DEPOSIT, 0);
  EXPECT_EQ(INV.SLONO, 0);
  EXPECT_TRUE(find_sales_order(5, "N"));
}

// ---------------------------------------------------------------------------------------------
// Money that must go somewhere.

// Ctrl_Esc in the lines of a new invoice from an order with a deposit: no receipt is written, so
// the header names no deposit either, and the order is open again to be invoiced with it.
TEST_F(OrdersTakenOver, LeavingANewInvoiceGivesTheDepositBackToItsOrder) {
  sales_order(6, "N", 20.00);
  sales_order_line(6, "IT1", 2, 10.00);
  run(INVTBL, {LINK("6"), CTRL_ENTER, [] { EXPECT_EQ(at(4, 2, 12), "IT1         "); }, CTRL_ESC, ESC});
  ASSERT_TRUE(read_invoice(1));
  EXPECT_DOUBLE_EQ(INV.DEPOSIT, 0);
  EXPECT_DOUBLE_EQ(INV.AMTPAID, 0);
  EXPECT_EQ(INV.SLONO, 0);
  EXPECT_TRUE(receipts().empty());
  EXPECT_EQ(stock("IT1"), 10);
  ASSERT_TRUE(find_sales_order(6, "N"));
  EXPECT_DOUBLE_EQ(SLO.DEPOSIT, 20.00);
  // Invoiced again, the deposit gets its receipt.
  run(INVTBL, {ENTER, INS, ENTER, ENTER, "6", ENTER, CTRL_ENTER, ESC, ESC, ESC});
  ASSERT_TRUE(read_invoice(2));
  EXPECT_DOUBLE_EQ(INV.AMTPAID, 20.00);
  EXPECT_EQ(receipts().size(), 1u);
  EXPECT_TRUE(find_sales_order(6, "Y"));
}

TEST_F(OrdersTakenOver, DeletingALineThatLeavesTheInvoiceOverpaidSaysSo) {
  add_invoice_received_in_full();
  ITM.CDGRP = "IT1";
  ASSERT_EQ(files::ITMMST.get(ITM_KEY), 0);
  ITM.QTYBAL = 0;
  ASSERT_EQ(files::ITMMST.put(), 0);
  run(INVTBL, {ENTER, ENTER, CTRL_ENTER, DEL, ENTER,
               [] {
                 EXPECT_TRUE(on_screen("INVOICE OVERPAID BY 80.00"));
                 EXPECT_TRUE(on_screen("REFUND OR MOVE THE MONEY"));
               },
               ENTER, ESC, ESC});
  ASSERT_TRUE(read_invoice(1));
  EXPECT_DOUBLE_EQ(INV.INVAMT, 25.00);
  EXPECT_DOUBLE_EQ(INV.AMTPAID, 105.00);
  EXPECT_EQ(stock("IT1"), 8);
}

// ---------------------------------------------------------------------------------------------
// One number names one order: lines are found by the number alone.

TEST_F(OrdersTakenOver, APurchaseOrderMayNotTakeTheNumberOfACompletedOne) {
  add_stocked_item("A", 0, 0);
  purchase_order(1, "Y");
  purchase_order_line(1, "A", 5, 2.00);
  CLEAR(PUR);
  PUR.PURNO = 1;
  PUR.PONO = 1;
  PUR.VNDCD = "V1";
  ASSERT_EQ(files::PURCHASE.add(), 0);
  ASSERT_TRUE(store_counter(Counter::PURNO, 1));
  run(POTBL, {INS, "1", ENTER, ENTER, "01", ENTER, ENTER, ENTER, ENTER,
              [] {
                EXPECT_TRUE(on_screen(orders::kCompletedOrderHasNumber));
                EXPECT_EQ(current_field(), 7);
              },
              CTRL_ESC, ESC});
  EXPECT_FALSE(find_purchase_order(1, "N"));
  EXPECT_EQ(lines_of(files::POITM, POI_KEY, POI.PONO, 1), 1);
}

TEST_F(OrdersTakenOver, ASalesOrderMayNotTakeTheNumberOfACompletedOne) {
  invoiced_order(3);
  run(SOTBL, {INS, "3", ENTER, ENTER, ENTER, ENTER, ENTER, "01", ENTER, ENTER, "JS", ENTER, ENTER, "C1", ENTER,
              ENTER,
              [] {
                EXPECT_TRUE(on_screen(orders::kCompletedOrderHasNumber));
                EXPECT_EQ(current_field(), 12);
              },
              CTRL_ESC, ESC});
  EXPECT_FALSE(find_sales_order(3, "N"));
  EXPECT_EQ(lines_of(files::SLOITM, SOI_KEY, SOI.SONO, 3), 1);
}

}  // namespace
