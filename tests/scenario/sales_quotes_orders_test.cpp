// Quotations and sales orders as the operator writes them (numbers, completion flags, totals,
// taking a quotation over, deleting with the lines), and invoices raised from a sales order:
// the order's header, its lines with their stock and serial numbers, the deposit.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "files/dates.h"
#include "masters/doc_numbers.h"
#include "masters_fixture.h"
#include "sales/invoices.h"
#include "sales/quotations.h"
#include "sales/sales_orders.h"
#include "screen/help.h"
#include "support/item_records.h"
#include "support/help_topics.h"

using namespace tillmora;
using namespace tillmora::testing;

namespace {

class QuotesOrders : public ProcedureTest {
 protected:
  void SetUp() override {
    ProcedureTest::SetUp();
    open_company();
    CLEAR(SLM);
    SLM.CD = "JS";
    SLM.NM = "Jo Seller";
    ASSERT_EQ(files::SLSMST.add(), 0);
    tax("10", 10.0);
    tax("05", 5.0);
    customer("C1", "First Customer");
    customer("C2", "Second Customer");
    item("Q50", 10, 50.00);
    item("Q20", 10, 20.00, false, 50.0);
    item("IT1", 10, 10.00);
    item("SR1", 3, 100.00, true);
    for (const char* s : {"AAA1", "BBB2", "CCC3"}) add_unit("SR1", s);
  }
  void tax(const char* cd, double rate) {
    CLEAR(TAX);
    TAX.CD = cd;
    TAX.COUNTYNM = std::string("County ") + cd;
    TAX.TAXRATE = rate;
    ASSERT_EQ(files::TAXMST.add(), 0);
  }
  void customer(const char* cd, const char* name) {
    CLEAR(CST);
    CST.CD = cd;
    CST.NAME = name;
    ASSERT_EQ(files::CSTMST.add(), 0);
  }
  void item(const std::string& cd, int stock, double rate, bool serial = false, double disc = 0) {
    CLEAR(ITM);
    ITM.CDGRP = cd;
    ITM.DESC1 = "Item " + cd;
    ITM.QTYBAL = stock;
    ITM.RATE = rate;
    ITM.DISC = disc;
    ITM.SERIAL = serial ? "Y" : "N";
    ASSERT_EQ(files::ITMMST.add(), 0);
  }
  // The field the open form waits on.
  static int current_field() { return screen::current_screen()->state.current; }

  void quotation(int no, const char* completed = "N", const char* priority = "1") {
    CLEAR(QUO);
    QUO.QUONO = no;
    QUO.DATE = today();
    QUO.CSTCD = "C1";
    QUO.SHPCD = "C2";
    QUO.SALEPERSON = "JS";
    QUO.TAXCD = "10";
    QUO.SHIPHAND = 7.50;
    QUO.COMPLETED = completed;
    QUO.PRIORITY = priority;
    ASSERT_EQ(files::QUOTOUT.add(), 0);
  }
  void quotation_line(int no, const char* item, double qty, double rate, double disc = 0) {
    CLEAR(QOI);
    QOI.QUONO = no;
    QOI.ITMCDGRP = item;
    QOI.QTY = qty;
    QOI.RATE = rate;
    QOI.DISC = disc;
    ASSERT_EQ(files::QOITM.add(), 0);
  }
  std::vector<QOIRecord> quotation_lines(int no) {
    return all(files::QOITM, QOI_QUONOKEY, QOI, [no] { return QOI.QUONO == no; });
  }
  bool find_quotation(int no) {
    QUO.QUONO = no;
    return files::QUOTOUT.get(QUO_NOKEY) == 0;
  }

  void order(int no, const char* completed = "N", double deposit = 0) {
    CLEAR(SLO);
    SLO.SONO = no;
    SLO.DT = today() - 10;
    SLO.CSTCD = "C1";
    SLO.SHPCD = "C2";
    SLO.SLMCD = "JS";
    SLO.TAXCD = "10";
    SLO.SHIPHAND = 4.00;
    SLO.CSTPONO = "PO-55";
    SLO.DEPOSIT = deposit;
    SLO.CHQNO = "777";
    SLO.COMPLETED = completed;
    SLO.PRIORITY = "1";
    ASSERT_EQ(files::SLSORD.add(), 0);
  }
  void order_line(int no, const char* item, double qty, double rate, double disc = 0) {
    CLEAR(SOI);
    SOI.SONO = no;
    SOI.ITMCDGRP = item;
    SOI.QTY = qty;
    SOI.RATE = rate;
    SOI.DISC = disc;
    ASSERT_EQ(files::SLOITM.add(), 0);
  }
  std::vector<SOIRecord> order_lines(int no) {
    return all(files::SLOITM, SOI_KEY, SOI, [no] { return SOI.SONO == no; });
  }
  bool find_order(int no, const char* completed) {
    SLO.SONO = no;
    SLO.COMPLETED = completed;
    return files::SLSORD.get(SLO_KEY) == 0;
  }

  std::vector<INIRecord> invoice_lines(int no) {
    return all(files::INVITM, INI_INVNOKEY, INI, [no] { return INI.INVNO == no; });
  }
};

// ---------------------------------------------------------------------------------------------
// Quotations.

TEST_F(QuotesOrders, ANewQuotationIsOpenWithPriorityOneAndKeepsItsAmount) {
  // The empty table opens the form at once: number 1, today; tax 10 %, shipping 5.00.
  run(QOTBL, {[] {
                EXPECT_TRUE(on_screen("Q U O T A T I O N   O U T"));
                EXPECT_EQ(QUO.QUONO, 1);
                EXPECT_EQ(at(5, 67, 8), format_mmddyy(today()));
              },
              ENTER, ENTER, "10", ENTER, "5", ENTER, "JS", ENTER, "C1", ENTER, ENTER, ENTER,
              [] {
                EXPECT_EQ(QUO.COMPLETED.str(), "N");
                EXPECT_EQ(QUO.PRIORITY.str(), "1");
              },
              ENTER, ENTER, ENTER,
              // No lines yet: the line form opens at once. 2 x 50.00 at 0 %, then 1 x 20.00 at 50 %.
              "Q50", ENTER, "2", ENTER, ENTER, ENTER, INS, "Q20", ENTER, "1", ENTER, ENTER, ENTER,
              [] {
                EXPECT_EQ(at(4, 65, 9), "   100.00");
                EXPECT_EQ(at(5, 65, 9), "    10.00");
                EXPECT_EQ(at(11, 64, 10), "    110.00");
                EXPECT_EQ(at(12, 65, 9), "    11.00");
                EXPECT_EQ(at(13, 65, 9), "     5.00");
                EXPECT_EQ(at(14, 64, 10), "    126.00");
              },
              ESC,
              // Back in the table, among the open quotations.
              [] {
                EXPECT_EQ(at(5, 5, 6), "     1");
                EXPECT_EQ(at(5, 28, 14), "First Customer");
                EXPECT_EQ(at(5, 61, 1), "N");
                EXPECT_EQ(at(5, 73, 1), "1");
              },
              ESC});
  ASSERT_TRUE(find_quotation(1));
  EXPECT_DOUBLE_EQ(QUO.QUOAMT, 126.00);
  EXPECT_EQ(QUO.COMPLETED.str(), "N");
  EXPECT_EQ(QUO.PRIORITY.str(), "1");
  EXPECT_EQ(counter(Counter::QUONO), 1);
  const auto lines = quotation_lines(1);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_DOUBLE_EQ(lines[1].DISC, 50.0);  // the item's discount, taken by the new line
  EXPECT_EQ(stock("Q50"), 10);           // a quotation moves no stock
}

TEST_F(QuotesOrders, TheQuotationTableListsOpenQuotationsFirstByPriorityThenNumber) {
  quotation(1, "Y", "1");
  quotation(2, "N", "2");
  quotation(3, "N", "1");
  quotation(4, "N", "1");
  run(QOTBL, {[] {
                EXPECT_EQ(at(5, 5, 6), "     3");
                EXPECT_EQ(at(6, 5, 6), "     4");
                EXPECT_EQ(at(7, 5, 6), "     2");
                EXPECT_EQ(at(8, 5, 6), "     1");
                EXPECT_EQ(at(8, 61, 1), "Y");
              },
              ESC});
}

TEST_F(QuotesOrders, QuotationNumbersZeroAndTakenAreRefused) {
  quotation(1);
  ASSERT_TRUE(store_counter(Counter::QUONO, 0));  // the form proposes 1, which is taken
  const int beeps = screen::beep_count();
  run(QOTBL, {INS, ENTER, [] { EXPECT_TRUE(on_screen("CREATES DUPLICATE KEY")); }, "0", ENTER,
              [&] {
                EXPECT_GT(screen::beep_count(), beeps);
                EXPECT_EQ(current_field(), 2);
              },
              CTRL_ESC, ESC});
  EXPECT_EQ(files::QUOTOUT.records(QUO_NOKEY), 1);
}

TEST_F(QuotesOrders, ACompletionFlagOtherThanYOrNIsRefused) {
  quotation(1);
  // A change starts on the date (field 3): six fields on is the flag.
  run(QOTBL, {ENTER, ENTER, ENTER, ENTER, ENTER, ENTER, ENTER, "X", ENTER, [] { EXPECT_EQ(current_field(), 9); },
              "Y", CTRL_ENTER,
              ESC,  // no lines: the line form opens at once, and leaving it closes the line table
              [] { EXPECT_EQ(at(5, 61, 1), "Y"); }, ESC});
  ASSERT_TRUE(find_quotation(1));
  EXPECT_EQ(QUO.COMPLETED.str(), "Y");
}

// Deleting a document removes its lines; the counter steps back only for the latest number.
struct DeleteCase {
  const char* name;
  int move;         // the key that moves the highlight to the document deleted
  int deleted;      // its number
  int counter_after;
};
class DeletingDocuments : public QuotesOrders, public ::testing::WithParamInterface<DeleteCase> {};

TEST_P(DeletingDocuments, QuotationsGoWithTheirLines) {
  const DeleteCase c = GetParam();
  for (int no : {1, 2}) {
    quotation(no);
    quotation_line(no, "Q50", 1, 50);
    quotation_line(no, "Q20", 1, 20);
  }
  ASSERT_TRUE(store_counter(Counter::QUONO, 2));
  run(QOTBL, {c.move, DEL, [] { EXPECT_TRUE(on_screen("Press Enter to Delete")); }, ENTER, ESC});
  EXPECT_FALSE(find_quotation(c.deleted));
  EXPECT_TRUE(quotation_lines(c.deleted).empty());
  EXPECT_TRUE(find_quotation(3 - c.deleted));
  EXPECT_EQ(quotation_lines(3 - c.deleted).size(), 2u);
  EXPECT_EQ(counter(Counter::QUONO), c.counter_after);
}

TEST_P(DeletingDocuments, SalesOrdersGoWithTheirLines) {
  const DeleteCase c = GetParam();
  for (int no : {1, 2}) {
    order(no);
    order_line(no, "Q50", 1, 50);
    order_line(no, "Q20", 1, 20);
  }
  ASSERT_TRUE(store_counter(Counter::SONO, 2));
  run(SOTBL, {c.move, DEL, [] { EXPECT_TRUE(on_screen("Press Enter to Delete")); }, ENTER, ESC});
  EXPECT_FALSE(find_order(c.deleted, "N"));
  EXPECT_TRUE(order_lines(c.deleted).empty());
  EXPECT_TRUE(find_order(3 - c.deleted, "N"));
  EXPECT_EQ(order_lines(3 - c.deleted).size(), 2u);
  EXPECT_EQ(counter(Counter::SONO), c.counter_after);
}

INSTANTIATE_TEST_SUITE_P(Documents, DeletingDocuments,
                         ::testing::Values(DeleteCase{"TheLatest", DOWN, 2, 1}, DeleteCase{"AnOlderOne", CTRL_PGUP, 1, 2}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------------
// Sales orders.

TEST_F(QuotesOrders, ANewOrderTakesAQuotationsHeaderAndLinesOver) {
  quotation(10);
  quotation_line(10, "Q50", 2, 50);
  quotation_line(10, "Q20", 1, 20, 50);
  quotation(11);
  quotation_line(11, "IT1", 9, 10);
  const std::string quotation_before = (find_quotation(10), files::QUOTOUT.snapshot());
  run(SOTBL, {ENTER, ENTER, "10", ENTER,
              [] {
                EXPECT_EQ(at(9, 18, 6), "C1    ");
                EXPECT_EQ(at(10, 18, 6), "C2    ");
                EXPECT_EQ(at(8, 18, 3), "JS ");
                EXPECT_EQ(at(7, 18, 2), "10");
                EXPECT_EQ(at(6, 67, 6), "  7.50");
              },
              CTRL_ENTER,
              // The order's lines: the quotation's two.
              [] {
                EXPECT_EQ(at(4, 6, 12), "Q50         ");
                EXPECT_EQ(at(5, 6, 12), "Q20         ");
                EXPECT_EQ(at(6, 6, 12), std::string(12, ' '));
                EXPECT_EQ(at(11, 67, 10), "    110.00");
                EXPECT_EQ(at(14, 24, 21), "B A L A N C E   D U E");
                EXPECT_EQ(at(14, 67, 10), "    128.50");  // 110 + 11 tax + 7.50
              },
              ESC, ESC});
  ASSERT_TRUE(find_order(1, "N"));
  EXPECT_EQ(SLO.QUONO, 10);
  EXPECT_EQ(SLO.CSTCD.trimmed(), "C1");
  EXPECT_EQ(SLO.SHPCD.trimmed(), "C2");
  EXPECT_EQ(SLO.SLMCD.trimmed(), "JS");
  EXPECT_EQ(SLO.TAXCD.trimmed(), "10");
  EXPECT_DOUBLE_EQ(SLO.SHIPHAND, 7.50);
  EXPECT_EQ(SLO.PRIORITY.str(), "1");
  const auto lines = order_lines(1);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[1].ITMCDGRP.trimmed(), "Q20");
  EXPECT_DOUBLE_EQ(lines[1].QTY, 1.0);
  EXPECT_DOUBLE_EQ(lines[1].RATE, 20.0);
  EXPECT_DOUBLE_EQ(lines[1].DISC, 50.0);
  // The quotation is as it was.
  ASSERT_TRUE(find_quotation(10));
  EXPECT_EQ(files::QUOTOUT.snapshot(), quotation_before);
  EXPECT_EQ(quotation_lines(10).size(), 2u);
  EXPECT_EQ(counter(Counter::SONO), 1);
}

TEST_F(QuotesOrders, AQuotationNumberNotOnFileIsKeptWithoutACopy) {
  run(SOTBL, {ENTER, ENTER, "44", ENTER, [] { EXPECT_EQ(at(9, 18, 6), "      "); }, CTRL_ESC});
  EXPECT_TRUE(order_lines(1).empty());
}

// Leaving a new order before it was saved leaves no line of the quotation behind, and the
// completed order with the same number keeps its own: the lines are copied with the order when it
// is saved, so nothing of an unsaved order is stored.
class LeavingANewOrder : public QuotesOrders, public ::testing::WithParamInterface<bool> {};

TEST_P(LeavingANewOrder, RemovesOnlyTheCopiedLines) {
  quotation(10);
  quotation_line(10, "Q50", 2, 50);
  quotation_line(10, "Q20", 1, 20);
  order(1, "Y");
  order_line(1, "IT1", 3, 10);
  auto copied = [] { EXPECT_EQ(files::SLOITM.records(SOI_KEY), 1); };  // the header values only
  if (GetParam())  // Ctrl_Esc
    run(SOTBL, {INS, ENTER, ENTER, "10", ENTER, copied, CTRL_ESC, ESC});
  else  // Esc back to the first field
    run(SOTBL, {INS, ENTER, ENTER, "10", ENTER, copied, ESC, ESC, ESC, ESC, ESC});
  EXPECT_EQ(files::SLSORD.records(SLO_KEY), 1);
  const auto lines = order_lines(1);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].ITMCDGRP.trimmed(), "IT1");
  EXPECT_EQ(quotation_lines(10).size(), 2u);
}

INSTANTIATE_TEST_SUITE_P(By, LeavingANewOrder, ::testing::Bool(),
                         [](const auto& info) { return std::string(info.param ? "CtrlEsc" : "EscOnTheFirstField"); });

// The number check of the save moves a taken number on: the copied lines follow the order.
TEST_F(QuotesOrders, CopiedLinesFollowTheNumberTheOrderIsSavedWith) {
  quotation(10);
  quotation_line(10, "Q50", 2, 50);
  run(SOTBL, {ENTER, ENTER, "10", ENTER, ENTER, ENTER, ENTER, ENTER, ENTER, ENTER, ENTER, ENTER, ENTER, ENTER,
              [this] {
                // On the last field: another station saves order 1 first.
                const std::string mine = files::SLSORD.snapshot();
                order(1);
                ASSERT_TRUE(store_counter(Counter::SONO, 1));
                files::SLSORD.restore(mine);
              },
              ENTER, [] { EXPECT_EQ(at(4, 18, 6), "     2"); }, CTRL_ENTER, ESC, ESC});
  EXPECT_TRUE(find_order(2, "N"));
  EXPECT_EQ(order_lines(2).size(), 1u);
  EXPECT_TRUE(order_lines(1).empty());  // the other station's order has none of them
  EXPECT_EQ(counter(Counter::SONO), 2);
}

TEST_F(QuotesOrders, OrderNumbersAreUniqueWithTheirCompletionFlag) {
  order(5, "N");
  order(6, "Y");
  const int beeps = screen::beep_count();
  // 0 beeps on the number; 5 open again is refused on the Complete? field, and so is 6 beside
  // the completed 6 (lines are found by the number alone); 7 is accepted.
  run(SOTBL, {INS, "0", ENTER, [&] {
                EXPECT_GT(screen::beep_count(), beeps);
                EXPECT_EQ(current_field(), 2);
              },
              "5", ENTER, ENTER, ENTER, ENTER, ENTER, "10", ENTER, ENTER, "JS", ENTER, ENTER, "C1", ENTER, ENTER,
              [] {
                EXPECT_TRUE(on_screen("CREATES DUPLICATE KEY"));
                EXPECT_EQ(current_field(), 12);
              },
              UP, UP, UP, UP, UP, UP, UP, UP, UP, UP, "6", CTRL_ENTER,
              [] {
                EXPECT_TRUE(on_screen("A COMPLETED ORDER HAS THIS NO."));
                EXPECT_EQ(current_field(), 12);
              },
              UP, UP, UP, UP, UP, UP, UP, UP, UP, UP, "7", CTRL_ENTER,
              // no lines yet: the line form opens at once
              ESC, ESC});
  EXPECT_FALSE(find_order(6, "N"));
  EXPECT_TRUE(find_order(6, "Y"));
  EXPECT_TRUE(find_order(7, "N"));
  EXPECT_EQ(files::SLSORD.records(SLO_KEY), 3);
}

// The number of a stored order ties its lines: a change keeps it.
TEST_F(QuotesOrders, TheNumberOfAStoredOrderCannotBeChanged) {
  order(3);
  order_line(3, "IT1", 1, 10);
  const int beeps = screen::beep_count();
  run(SOTBL, {ENTER, UP, "9", ENTER, [] { EXPECT_EQ(SLO.SONO, 3); }, CTRL_ENTER, ESC, ESC});
  EXPECT_GT(screen::beep_count(), beeps);
  EXPECT_TRUE(find_order(3, "N"));
  EXPECT_FALSE(find_order(9, "N"));
  EXPECT_EQ(order_lines(3).size(), 1u);
}

TEST_F(QuotesOrders, TheNumberOfAStoredQuotationCannotBeChanged) {
  quotation(3);
  quotation_line(3, "IT1", 1, 10);
  const int beeps = screen::beep_count();
  run(QOTBL, {ENTER, UP, "9", ENTER, [] { EXPECT_EQ(QUO.QUONO, 3); }, CTRL_ENTER, ESC, ESC});
  EXPECT_GT(screen::beep_count(), beeps);
  EXPECT_TRUE(find_quotation(3));
  EXPECT_FALSE(find_quotation(9));
  EXPECT_EQ(quotation_lines(3).size(), 1u);
}

TEST_F(QuotesOrders, TheBalanceDueOfAnOrderTakesTheDepositOff) {
  order(3, "N", 30.00);
  ASSERT_TRUE(find_order(3, "N"));
  SLO.TAXCD = "05";
  SLO.SHIPHAND = 10.00;
  ASSERT_EQ(files::SLSORD.put(), 0);
  order_line(3, "Q50", 2, 50);
  const std::string stored = (find_order(3, "N"), files::SLSORD.snapshot());
  REQUEST = REQ_CHANGE;
  run(SOITMTBL, {[] {
                   EXPECT_EQ(at(11, 67, 10), "    100.00");
                   EXPECT_EQ(at(12, 68, 9), "     5.00");
                   EXPECT_EQ(at(13, 68, 9), "    10.00");
                   EXPECT_EQ(at(14, 67, 10), "     85.00");
                 },
                 ESC});
  ASSERT_TRUE(find_order(3, "N"));
  EXPECT_EQ(files::SLSORD.snapshot(), stored);  // nothing written back
}

TEST_F(QuotesOrders, OrderTableListsOpenOrdersFirstAndItsLocatorFindsTheCompleted) {
  for (int no = 1; no <= 12; ++no) order(no, "N");
  order(3, "Y");
  run(SOTBL, {[] {
                EXPECT_EQ(at(10, 12, 6), "     1");  // open orders first, by number
                EXPECT_EQ(at(11, 12, 6), "     2");
                EXPECT_EQ(at(10, 59, 1), "N");
              },
              ESC});
  REQUEST = REQ_PICK;
  run(SOTBL, {"Y", ENTER});
  EXPECT_EQ(REQUEST, 0);
  EXPECT_EQ(SLO.SONO, 3);
  EXPECT_EQ(SLO.COMPLETED.str(), "Y");
}

// ---------------------------------------------------------------------------------------------
// Invoices raised from a sales order.

// The invoice form's keys up to the linked order's number: Number order of the table (the empty
// table opens the form), the proposed number and date, then the order number.
#define LINK(order) ENTER, ENTER, ENTER, order, ENTER

TEST_F(QuotesOrders, ThreeUnitsOfASerialisedItemTakeThreeSerialWindows) {
  order(5, "N", 20.00);
  order_line(5, "SR1", 3, 100);
  add_unit("IT9", "BBB2");  // another item's unit with one of the same numbers
  run(INVTBL, {LINK("5"),
               [] {
                 EXPECT_EQ(INV.CSTCD.trimmed(), "C1");
                 EXPECT_EQ(INV.SHPCD.trimmed(), "C2");
                 EXPECT_EQ(INV.SALEPERSON.trimmed(), "JS");
                 EXPECT_EQ(INV.TAXCD.trimmed(), "10");
                 EXPECT_EQ(INV.CSTPURNO.trimmed(), "PO-55");
                 EXPECT_DOUBLE_EQ(INV.DEPOSIT, 20.00);
                 EXPECT_DOUBLE_EQ(INV.SHIPHAND, 4.00);
               },
               CTRL_ENTER,
               [] { EXPECT_TRUE(on_screen("You may have to serialize some items in the table.")); }, ENTER,
               [] {
                 EXPECT_TRUE(on_screen("I T E M   S E R I A L I Z A T I O N   F O R M"));
                 EXPECT_TRUE(on_screen("Record will be Added"));
               },
               "AAA1", ENTER, [] { EXPECT_TRUE(on_screen("#Qty to be serialized :    2.00")); },
               "BBB2", ENTER,
               // a blank serial number lists the item's units: the one left is chosen
               ENTER, ENTER,
               // the line table: three lines of one unit each
               [] {
                 EXPECT_EQ(at(4, 2, 12), "SR1         ");
                 EXPECT_EQ(at(6, 2, 12), "SR1         ");
                 EXPECT_EQ(at(11, 67, 10), "    300.00");
               },
               ESC, ESC,  // no payment at the counter
               ESC});
  const auto lines = invoice_lines(1);
  ASSERT_EQ(lines.size(), 3u);
  for (const INIRecord& l : lines) EXPECT_DOUBLE_EQ(l.QTY, 1.0);
  EXPECT_EQ(lines[0].SERIALNO.trimmed(), "AAA1");
  EXPECT_EQ(lines[1].SERIALNO.trimmed(), "BBB2");
  EXPECT_EQ(lines[2].SERIALNO.trimmed(), "CCC3");
  EXPECT_EQ(stock("SR1"), 0);
  EXPECT_EQ(ITM.LASTMOVEDQTY, 1);
  // The three units left stock; the other item's unit with the same number stays.
  EXPECT_EQ(units_on_file(), std::vector<std::string>{"IT9/BBB2"});
  // The order is completed; the deposit's receipt has its check number and date.
  EXPECT_FALSE(find_order(5, "N"));
  ASSERT_TRUE(find_order(5, "Y"));
  const int32_t ordered_on = SLO.DT;
  EXPECT_EQ(order_lines(5).size(), 1u);  // the order keeps its lines
  const auto r = receipts();
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(r[0].CHK_CASH.str(), "K");
  EXPECT_EQ(r[0].CHQNO.trimmed(), "777");
  EXPECT_EQ(r[0].DT, ordered_on);
  EXPECT_DOUBLE_EQ(r[0].AMTRECD, 20.00);
  INV.INVNO = 1;
  ASSERT_EQ(files::INVOICE.get(INV_NOKEY), 0);
  EXPECT_EQ(INV.SLONO, 5);
  EXPECT_DOUBLE_EQ(INV.AMTPAID, 20.00);
  EXPECT_EQ(INV.CHQNO.trimmed(), "777");
}

TEST_F(QuotesOrders, LinesOfItemsNotSerialisedAreCopiedAsTheyAre) {
  order(6);
  order_line(6, "IT1", 4, 9.50, 10);
  order_line(6, "Q50", 2.5, 50);
  run(INVTBL, {LINK("6"), CTRL_ENTER,
               [] {
                 EXPECT_FALSE(on_screen("I T E M   S E R I A L I Z A T I O N   F O R M"));
                 EXPECT_EQ(at(4, 2, 12), "IT1         ");
                 EXPECT_EQ(at(5, 2, 12), "Q50         ");
               },
               ESC, "C", ENTER, ENTER, ESC});
  const auto lines = invoice_lines(1);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_DOUBLE_EQ(lines[0].QTY, 4.0);
  EXPECT_DOUBLE_EQ(lines[0].RATE, 9.50);
  EXPECT_DOUBLE_EQ(lines[0].DISC, 10.0);
  EXPECT_EQ(lines[0].SERIALNO.trimmed(), "");
  EXPECT_EQ(stock("IT1"), 6);
  EXPECT_EQ(ITM.LASTMOVEDON, today());
  EXPECT_EQ(stock("Q50"), 8);  // whole units
  EXPECT_TRUE(find_order(6, "Y"));
  // No deposit: only the cash payment.
  const auto r = receipts();
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(r[0].CHK_CASH.str(), "C");
}

TEST_F(QuotesOrders, ACompletedOrderIsRefusedOnTheOrderField) {
  order(7, "Y");
  run(INVTBL, {LINK("7"),
               // not an open order: the order list opens on it
               [] { EXPECT_TRUE(on_screen("S A L E S   O R D E R")); }, ENTER,
               [] {
                 EXPECT_EQ(current_field(), 4);
                 EXPECT_EQ(INV.CSTCD.trimmed(), "");
               },
               CTRL_ESC, [] { EXPECT_TRUE(on_screen("Records not available")); }, ENTER});
  EXPECT_TRUE(find_order(7, "Y"));
  EXPECT_EQ(files::INVOICE.records(INV_NOKEY), 0);
}

// Invoicing the open order 4 would make it a second completed order 4: refused, saying why.
TEST_F(QuotesOrders, AnOpenOrderThatCannotBeMarkedCompletedIsRefused) {
  order(4, "Y");
  order(4, "N");
  run(INVTBL, {LINK("4"),
               [] {
                 EXPECT_TRUE(on_screen("A COMPLETED ORDER HAS THIS NO."));
                 EXPECT_EQ(current_field(), 4);
                 EXPECT_EQ(INV.CSTCD.trimmed(), "");
               },
               CTRL_ESC, ENTER});
  EXPECT_TRUE(find_order(4, "N"));
}

// An invoice is linked to an order only when it is raised: a stored invoice keeps its order
// number, and the order stays open.
TEST_F(QuotesOrders, AStoredInvoiceIsNotLinkedToAnOrder) {
  order(5);
  CLEAR(INV);
  INV.INVNO = 1;
  INV.CSTCD = "C1";
  INV.TAXCD = "10";
  INV.SALEPERSON = "JS";
  ASSERT_EQ(files::INVOICE.add(), 0);
  const int beeps = screen::beep_count();
  run(INVTBL, {ENTER, ENTER, ENTER, "5", ENTER, [] { EXPECT_EQ(INV.SLONO, 0); }, CTRL_ENTER,
               ESC,  // no lines: the line form opens at once
               ESC});
  EXPECT_GT(screen::beep_count(), beeps);
  EXPECT_TRUE(find_order(5, "N"));
  INV.INVNO = 1;
  ASSERT_EQ(files::INVOICE.get(INV_NOKEY), 0);
  EXPECT_EQ(INV.SLONO, 0);
  EXPECT_EQ(INV.CSTCD.trimmed(), "C1");
}

TEST_F(QuotesOrders, AnOpenOrderChosenFromTheListIsLinked) {
  order(8);
  order_line(8, "IT1", 1, 10);
  run(INVTBL, {LINK("99"), ENTER, [] { EXPECT_EQ(INV.SLONO, 8); }, CTRL_ENTER, ESC, ESC, ESC});
  EXPECT_TRUE(find_order(8, "Y"));
  EXPECT_EQ(invoice_lines(1).size(), 1u);
}

TEST_F(QuotesOrders, LeavingFromTheSerialWindowRemovesOnlyTheLinesWrittenSoFar) {
  order(9, "N", 15.00);
  order_line(9, "IT1", 2, 10);
  order_line(9, "SR1", 2, 100);
  order_line(9, "Q50", 1, 50);
  // A line of invoice 1 from before (its header lost): it is not this run's to remove.
  CLEAR(INI);
  INI.INVNO = 1;
  INI.ITMCDGRP = "Q20";
  INI.QTY = 1.0;
  ASSERT_EQ(files::INVITM.add(), 0);
  run(INVTBL, {LINK("9"), CTRL_ENTER, ENTER, "AAA1", ENTER,
               // the second unit: Esc asks, N goes back to the serial number
               ESC, [] { EXPECT_TRUE(on_screen("Do you want to exit without serial# (Y/N)  :")); }, "N",
               [] { EXPECT_TRUE(on_screen("I T E M   S E R I A L I Z A T I O N   F O R M")); },
               [this] {
                 EXPECT_EQ(invoice_lines(1).size(), 3u);
                 EXPECT_EQ(stock("IT1"), 8);
                 EXPECT_EQ(stock("SR1"), 2);
               },
               ESC, "Y",
               // INVFRM is left at once: no line table, no payment window
               [] { EXPECT_FALSE(on_screen("I N V O I C E   A M O U N T")); }, ESC});
  const auto lines = invoice_lines(1);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].ITMCDGRP.trimmed(), "Q20");
  EXPECT_EQ(stock("IT1"), 10);
  EXPECT_EQ(stock("SR1"), 3);
  EXPECT_EQ(stock("Q50"), 10);  // never reached
  EXPECT_EQ(units_on_file(), (std::vector<std::string>{"SR1/AAA1", "SR1/BBB2", "SR1/CCC3"}));
  EXPECT_TRUE(receipts().empty());
  INV.INVNO = 1;
  EXPECT_EQ(files::INVOICE.get(INV_NOKEY), 0);  // the header stays
}

// ---------------------------------------------------------------------------------------------

class QuotesOrdersHelp : public ::testing::TestWithParam<const char*> {};

TEST_P(QuotesOrdersHelp, TopicsHaveTextThatFitsTheWindow) {
  tillmora::testing::expect_help_topic_fits(GetParam());
}

INSTANTIATE_TEST_SUITE_P(
    Screens, QuotesOrdersHelp,
    ::testing::Values("QOTBL", "QOFRM", "QUOQUONO", "QUODATE", "QUOTAXCD", "QUOSHPHD", "QUOSPERS", "QUOCSTCD",
                      "QUOSHPCD", "QUOCOMP", "QUOSHPVI", "QUOTERMS", "QUOPRIO", "QOITMTBL", "QUOITMFRM", "INIITMCD",
                      "INIQTY", "INIRATE", "INIDISC", "SOTBL", "SOFRM", "SLOSONO", "SLODT", "SLOQUONO", "SLOCSTNO",
                      "SLOSHPHD", "SLOTAXCD", "SLODEPOS", "SLOSLMCD", "SLOCHQNO", "SLOCSTCD", "SLOCOMPL", "SLOSHPCD",
                      "SLOPRIO", "SLOREMRK", "SOITMTBL", "SOITMFRM", "INVSRLFRM", "INISRLNO"));

}  // namespace
