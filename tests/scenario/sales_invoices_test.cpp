// Invoices as the operator raises them: header, lines, stock and serial numbers, payment and
// deposit receipts, deleting the latest invoice.
#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <tuple>

#include "files/dates.h"
#include "files/decimal.h"
#include "masters/doc_numbers.h"
#include "masters_fixture.h"
#include "sales/invoices.h"
#include "support/item_records.h"
#include "support/station.h"

using namespace tillmora;
using namespace tillmora::testing;

namespace {

class Invoices : public ProcedureTest {
 protected:
  void SetUp() override {
    ProcedureTest::SetUp();
    open_company();
    CLEAR(SLM);
    SLM.CD = "JS";
    SLM.NM = "Jo Seller";
    ASSERT_EQ(files::SLSMST.add(), 0);
    CLEAR(TAX);
    TAX.CD = "01";
    TAX.COUNTYNM = "County";
    TAX.TAXRATE = 8.25;
    ASSERT_EQ(files::TAXMST.add(), 0);
    CLEAR(CST);
    CST.CD = "C1";
    CST.NAME = "First Customer";
    CST.TERMS = "NET 30 DAYS";
    ASSERT_EQ(files::CSTMST.add(), 0);
    item("IT1", 10, 10.00);
    item("IT2", 50, 20.00);
  }
  void item(const std::string& cd, int stock, double rate, bool serial = false) {
    CLEAR(ITM);
    ITM.CDGRP = cd;
    ITM.DESC1 = "Item " + cd;
    ITM.QTYBAL = stock;
    ITM.RATE = rate;
    ITM.SERIAL = serial ? "Y" : "N";
    ASSERT_EQ(files::ITMMST.add(), 0);
  }
  int32_t counter() {
    EXPECT_EQ(files::PRMMST.get(1), 0);
    return PRM.INVNO;
  }
  bool invoice(int no) {
    INV.INVNO = no;
    return files::INVOICE.get(INV_NOKEY) == 0;
  }
  int lines(int no) {
    int n = 0;
    files::INVITM.set(INI_INVNOKEY);
    while (files::INVITM.next() == 0) n += INI.INVNO == no;
    return n;
  }
};

// Keys of a new invoice's header: number and date as proposed, no sales order, salesperson JS,
// tax 01, customer C1; `deposit` typed into the deposit field.
#define HEADER(deposit)                                                                        \
  ENTER, ENTER, ENTER, ENTER, "JS", ENTER, ENTER, ENTER, "01", ENTER, deposit, ENTER, "C1", ENTER, \
      ENTER, ENTER

TEST_F(Invoices, TheFirstInvoiceOfAnEmptyFileOpensTheFormWithTheNextNumberAndToday) {
  run(INVTBL, {ENTER, [] {
                 EXPECT_TRUE(on_screen("I N V O I C E    F O R M"));
                 EXPECT_EQ(INV.INVNO, 1);
                 EXPECT_EQ(at(4, 55, 8), format_mmddyy(today()));
               },
               CTRL_ESC,
               [] { EXPECT_TRUE(on_screen("Records not available in the Invoice Table.")); }, ENTER});
  EXPECT_FALSE(invoice(1));
}

TEST_F(Invoices, ACashSaleMovesStockAndWritesItsReceipt) {
  run(INVTBL, {ENTER, HEADER(""),
               // the line table opens its form at once: 3 of IT1 at 10.00 less 10 %
               "IT1", ENTER, "3", ENTER, ENTER, "10", ENTER, ENTER,
               [] {
                 EXPECT_EQ(at(4, 71, 9), "    27.00");
                 EXPECT_EQ(at(11, 67, 10), "     27.00");
                 EXPECT_EQ(at(12, 68, 9), "     2.23");  // 8.25 % of 27.00
                 EXPECT_EQ(at(14, 67, 10), "     29.23");
               },
               ESC,  // done with the lines: the payment window
               "C", ENTER, ENTER, ESC});
  ASSERT_TRUE(invoice(1));
  EXPECT_DOUBLE_EQ(INV.INVAMT, 29.23);
  EXPECT_DOUBLE_EQ(INV.AMTPAID, 29.23);
  EXPECT_EQ(INV.CHQNO.trimmed(), "CASH");
  EXPECT_EQ(INV.TERMS.trimmed(), "NET 30 DAY");  // the customer's terms, cut to the field
  EXPECT_EQ(stock("IT1"), 7);
  EXPECT_EQ(ITM.LASTMOVEDQTY, 3);
  EXPECT_EQ(ITM.LASTMOVEDON, today());
  auto r = receipts();
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(r[0].CHK_CASH.str(), "C");
  EXPECT_DOUBLE_EQ(r[0].AMTRECD, 29.23);
  EXPECT_DOUBLE_EQ(r[0].CHQAMT, 29.23);
  EXPECT_EQ(r[0].INVNO, 1);
  EXPECT_EQ(counter(), 1);
  ASSERT_EQ(files::PRMMST.get(1), 0);
  EXPECT_EQ(PRM.RECDNO, 1);
}

TEST_F(Invoices, TotalsAddTaxAndShipping) {
  run(INVTBL, {ENTER, ENTER, ENTER, ENTER, ENTER, "JS", ENTER, ENTER, "5.00", ENTER, "01", ENTER, ENTER, "C1",
               ENTER, ENTER, ENTER, "IT2", ENTER, "5", ENTER, ENTER, ENTER, ENTER,
               [] {
                 EXPECT_EQ(at(11, 67, 10), "    100.00");
                 EXPECT_EQ(at(12, 68, 9), "     8.25");
                 EXPECT_EQ(at(13, 68, 9), "     5.00");
                 EXPECT_EQ(at(14, 67, 10), "    113.25");
               },
               CTRL_ESC, ESC});
  ASSERT_TRUE(invoice(1));
  // Ctrl_Esc left the new invoice: no payment, its lines gone, the stock back.
  EXPECT_TRUE(receipts().empty());
  EXPECT_EQ(lines(1), 0);
  EXPECT_EQ(stock("IT2"), 50);
}

TEST_F(Invoices, AMissingTaxCodeGivesNoTax) {
  ASSERT_EQ(files::TAXMST.get(1), 0);
  ASSERT_EQ(files::TAXMST.erase(), 0);
  CLEAR(INV);
  INV.INVNO = 7;
  INV.TAXCD = "01";
  INV.CSTCD = "C1";
  ASSERT_EQ(files::INVOICE.add(), 0);
  CLEAR(INI);
  INI.INVNO = 7;
  INI.ITMCDGRP = "IT2";
  INI.QTY = 5.0;
  INI.RATE = 20.0;
  ASSERT_EQ(files::INVITM.add(), 0);
  ASSERT_EQ(files::INVOICE.get(1), 0);
  CLEAR(TAX);
  REQUEST = REQ_CHANGE;
  invoicing::current_run().header = 1;
  run(INVITMTBL, {[] { EXPECT_EQ(at(12, 68, 9), "     0.00"); }, ESC});
  ASSERT_TRUE(invoice(7));
  EXPECT_DOUBLE_EQ(INV.INVAMT, 100.00);
}

// Invoice 7 of C1 with tax 01 and the given lines of (item, quantity, rate), its amount stored as
// its lines give it; the table is to be opened on it (REQUEST 2, header at record 1).
void stored_invoice(std::initializer_list<std::tuple<const char*, double, double>> lines) {
  double subtotal = 0;
  for (const auto& [item, qty, rate] : lines) {
    CLEAR(INI);
    INI.INVNO = 7;
    INI.ITMCDGRP = item;
    INI.QTY = qty;
    INI.RATE = rate;
    ASSERT_EQ(files::INVITM.add(), 0);
    subtotal += qty * rate;
  }
  CLEAR(INV);
  INV.INVNO = 7;
  INV.TAXCD = "01";
  INV.CSTCD = "C1";
  INV.INVAMT = subtotal * 1.0825;
  ASSERT_EQ(files::INVOICE.add(), 0);
  TAX.CD = "01";
  ASSERT_EQ(files::TAXMST.get(TAX_KEY), 0);
  REQUEST = REQ_CHANGE;
  invoicing::current_run().header = files::INVOICE.pointer();
}

double stored_amount() {
  const INVRecord shown = INV;
  INV.INVNO = 7;
  EXPECT_EQ(files::INVOICE.get(INV_NOKEY), 0);
  const double amount = INV.INVAMT;
  INV = shown;
  return amount;
}

// A line changed in the table keeps its own row (the header's amount written with it must not
// move the row onto another line), and the totals and the header follow the change at once.
TEST_F(Invoices, AChangedLineKeepsItsRowAndTheTotalsFollowItAtOnce) {
  stored_invoice({{"IT1", 3, 10.00}, {"IT2", 5, 20.00}});
  run(INVITMTBL, {ENTER, "4", CTRL_ENTER,
                  [] {
                    EXPECT_EQ(at(4, 2, 12), "IT1         ");
                    EXPECT_EQ(at(4, 50, 7), "   4.00");
                    EXPECT_EQ(at(5, 2, 12), "IT2         ");
                    EXPECT_EQ(at(11, 67, 10), "    140.00");
                    EXPECT_EQ(at(14, 67, 10), "    151.55");
                    EXPECT_DOUBLE_EQ(stored_amount(), 151.55);  // with the line, before leaving
                  },
                  ESC});
  EXPECT_DOUBLE_EQ(stored_amount(), 151.55);
  EXPECT_EQ(stock("IT1"), 9);
}

// Keys that change no line write nothing: the header's amount is written by the change of a line
// (in its unit of work) or when the table, reading the lines as it opens, finds another amount.
TEST_F(Invoices, PagingThroughTheLinesWritesNoAmountAChangedLineDoes) {
  stored_invoice({{"IT1", 1, 10.00}, {"IT1", 1, 10.00}, {"IT1", 1, 10.00}, {"IT1", 1, 10.00},
                  {"IT2", 1, 20.00}, {"IT2", 1, 20.00}, {"IT2", 1, 20.00}, {"IT2", 1, 20.00}});
  const auto written_elsewhere = [] {
    const INVRecord shown = INV;
    files::INVOICE.hold();
    ASSERT_EQ(files::INVOICE.get(invoicing::current_run().header), 0);
    INV.INVAMT = 999.99;
    ASSERT_EQ(files::INVOICE.put(), 0);
    INV = shown;
  };
  run(INVITMTBL, {written_elsewhere, PGDN, PGUP, DOWN, [] { EXPECT_DOUBLE_EQ(stored_amount(), 999.99); },
                  ENTER, "2", CTRL_ENTER, [] { EXPECT_DOUBLE_EQ(stored_amount(), 140.73); }, ESC});
  EXPECT_DOUBLE_EQ(stored_amount(), 140.73);  // (50 + 80) x 1.0825
}

TEST_F(Invoices, ADepositOnlyInvoiceHasTheDepositsReceipt) {
  // 1 of IT1: 10.00 + 0.83 tax; a deposit of 5.00 and no payment at the counter.
  run(INVTBL, {ENTER, HEADER("5"), "IT1", ENTER, "1", ENTER, ENTER, ENTER, ENTER, ESC, ESC, ESC});
  ASSERT_TRUE(invoice(1));
  EXPECT_DOUBLE_EQ(INV.INVAMT, 10.83);
  EXPECT_DOUBLE_EQ(INV.AMTPAID, 5.00);
  EXPECT_EQ(INV.CHQNO.trimmed(), "");
  EXPECT_DOUBLE_EQ(invoice_balance(), 5.83);
  auto r = receipts();
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(r[0].CHK_CASH.str(), "K");
  EXPECT_DOUBLE_EQ(r[0].AMTRECD, 5.00);
  EXPECT_DOUBLE_EQ(r[0].CHQAMT, 5.00);
}

TEST_F(Invoices, APaymentOfExactlyTheAmountDueIsAcceptedAndOneCentMoreRefused) {
  // 1 of IT1: 10.00 + 0.83 tax = 10.83; deposit 5.00: due at the counter 5.83.
  int beeps = 0;
  run(INVTBL, {ENTER, HEADER("5"), "IT1", ENTER, "1", ENTER, ENTER, ENTER, ENTER, ESC, "K", ENTER, "1234", ENTER,
               "5.84", ENTER, [&] {
                 EXPECT_TRUE(on_screen("Amt is > (Inv Amt - Deposit)"));
                 beeps = screen::beep_count();
               },
               "5.83", ENTER, ESC});
  EXPECT_GT(beeps, 0);
  ASSERT_TRUE(invoice(1));
  EXPECT_DOUBLE_EQ(INV.AMTPAID, 10.83);
  EXPECT_DOUBLE_EQ(invoice_balance(), 0.0);
  auto r = receipts();
  ASSERT_EQ(r.size(), 2u);  // the payment and the deposit
  EXPECT_EQ(r[0].CHK_CASH.str(), "K");
  EXPECT_EQ(r[0].CHQNO.trimmed(), "1234");
  EXPECT_DOUBLE_EQ(r[0].AMTRECD, 5.83);
  EXPECT_DOUBLE_EQ(r[1].AMTRECD, 5.00);
  EXPECT_EQ(INV.CHQNO.trimmed(), "");  // the last receipt is the deposit's, without a number
}

TEST_F(Invoices, ADepositLargerThanTheInvoiceProposesNothingToPay) {
  // 1 of IT1: 10.83 with a deposit of 20.00: the counter proposes 0.00, not a receipt of -9.17.
  run(INVTBL, {ENTER, HEADER("20"), "IT1", ENTER, "1", ENTER, ENTER, ENTER, ENTER, ESC, "C", ENTER, ENTER, ESC});
  ASSERT_TRUE(invoice(1));
  auto r = receipts();
  ASSERT_EQ(r.size(), 2u);
  EXPECT_EQ(r[0].CHK_CASH.str(), "C");
  EXPECT_DOUBLE_EQ(r[0].AMTRECD, 0.0);
  EXPECT_DOUBLE_EQ(r[1].AMTRECD, 20.00);
  EXPECT_DOUBLE_EQ(INV.AMTPAID, 20.00);
}

TEST_F(Invoices, SerialisedItemsSellOneUnitOfTheirOwn) {
  item("SR1", 0, 100.0, true);
  item("SR2", 2, 100.0, true);
  add_unit("SR2", "AAA1");
  add_unit("SR2", "BBB2");
  add_unit("IT9", "BBB2");  // the same serial number on another item's unit
  int beeps = screen::beep_count();
  run(INVTBL, {ENTER, HEADER(""), "SR1", ENTER, [&] { EXPECT_GT(screen::beep_count(), beeps); },  // no stock
               "SR2", ENTER,  // quantity fixed at 1: the cursor is on the rate
               ENTER, ENTER, "BBB2", ENTER, ENTER, ESC, ESC, ESC});
  EXPECT_EQ(stock("SR2"), 1);
  ASSERT_EQ(lines(1), 1);
  files::INVITM.get(1);
  EXPECT_DOUBLE_EQ(INI.QTY, 1.0);
  EXPECT_EQ(INI.SERIALNO.trimmed(), "BBB2");
  // The unit of SR2 left stock; the other item's unit with the same number stayed.
  int sr2 = 0, it9 = 0;
  files::SRLMST.set(SRL_KEY1);
  while (files::SRLMST.next() == 0) {
    if (SRL.SERIALNO.trimmed() != "BBB2") continue;
    sr2 += SRL.ITMCDGRP.trimmed() == "SR2";
    it9 += SRL.ITMCDGRP.trimmed() == "IT9";
  }
  EXPECT_EQ(sr2, 0);
  EXPECT_EQ(it9, 1);
}

TEST_F(Invoices, QuantitiesMoveStockByTheirWholePart) {
  run(INVTBL, {ENTER, HEADER(""), "IT2", ENTER, "2.5", ENTER, ENTER, ENTER, ENTER, ESC, ESC, ESC});
  EXPECT_EQ(stock("IT2"), 48);
  run(INVTBL, {ENTER, INS, HEADER(""), "IT1", ENTER, "5", ENTER, ENTER, ENTER, ENTER, ESC, ESC, ESC});
  EXPECT_EQ(stock("IT1"), 5);
  // Changing 5 to 2 gives 3 back: the change of invoice 2 goes straight to its lines.
  run(INVTBL, {ENTER, CTRL_PGDN, ENTER, [] { EXPECT_TRUE(on_screen("Record will be Changed")); }, CTRL_ENTER,
               ENTER, "2", CTRL_ENTER, ESC, ESC});
  EXPECT_EQ(stock("IT1"), 8);
}

TEST_F(Invoices, ReplacingTheItemOfALineMovesTheStockOfBoth) {
  run(INVTBL, {ENTER, HEADER(""), "IT1", ENTER, "3", ENTER, ENTER, ENTER, ENTER, ESC, ESC, ESC});
  ASSERT_EQ(stock("IT1"), 7);
  run(INVTBL, {ENTER, ENTER, CTRL_ENTER, ENTER, UP, "IT2", ENTER, CTRL_ENTER, ESC, ESC});
  EXPECT_EQ(stock("IT1"), 10);
  EXPECT_EQ(stock("IT2"), 47);
}

TEST_F(Invoices, DeletingTheLastLineLeavesTheAmountOfNoLines) {
  run(INVTBL, {ENTER, HEADER(""), "IT1", ENTER, "3", ENTER, ENTER, ENTER, ENTER, ESC, ESC, ESC});
  ASSERT_TRUE(invoice(1));
  ASSERT_DOUBLE_EQ(INV.INVAMT, 32.48);
  // The line goes; the line table then offers a new line at once, which is left.
  run(INVTBL, {ENTER, ENTER, CTRL_ENTER, DEL, ENTER, CTRL_ESC, ESC});
  ASSERT_TRUE(invoice(1));
  EXPECT_DOUBLE_EQ(INV.INVAMT, 0.0);
  EXPECT_EQ(lines(1), 0);
  EXPECT_EQ(stock("IT1"), 10);
}

TEST_F(Invoices, TheNumberOfAStoredInvoiceCannotBeChanged) {
  run(INVTBL, {ENTER, HEADER(""), "IT1", ENTER, "1", ENTER, ENTER, ENTER, ENTER, ESC, ESC, ESC});
  const int beeps = screen::beep_count();
  run(INVTBL, {ENTER, ENTER, UP, "9", ENTER, [] { EXPECT_EQ(INV.INVNO, 1); }, CTRL_ENTER, ESC, ESC});
  EXPECT_GT(screen::beep_count(), beeps);
  EXPECT_TRUE(invoice(1));
  EXPECT_FALSE(invoice(9));
  EXPECT_EQ(lines(1), 1);
}

TEST_F(Invoices, ADuplicateNumberKeepsTheOtherValues) {
  CLEAR(INV);
  INV.INVNO = 1;
  INV.CSTCD = "C1";
  ASSERT_EQ(files::INVOICE.add(), 0);
  // The counter says 0: the form proposes 1, which is taken.
  run(INVTBL, {ENTER, INS, "5", ENTER, ENTER, ENTER, "PO-77", ENTER, UP, UP, UP, UP, "1", ENTER, [] {
                 EXPECT_TRUE(on_screen("CREATES DUPLICATE KEY"));
                 EXPECT_EQ(at(5, 55, 5), "PO-77");
               },
               CTRL_ESC, ESC});
}

// An invoice filled in under an older free number keeps it, but the counter never goes back:
// set back, every later form would propose numbers already in use.
TEST_F(Invoices, ANumberBelowTheCounterLeavesTheCounterWhereItIs) {
  ASSERT_TRUE(store_counter(Counter::INVNO, 40));
  run(INVTBL, {ENTER, "12", ENTER, ENTER, ENTER, ENTER, "JS", ENTER, ENTER, ENTER, "01", ENTER, ENTER, "C1", ENTER,
               ENTER, ENTER, CTRL_ESC, ESC, ESC});
  EXPECT_TRUE(invoice(12));
  EXPECT_EQ(counter(), 40);
}

TEST_F(Invoices, ANumberTakenByAnotherStationMovesToTheNextCounterValue) {
  run(INVTBL, {ENTER, ENTER, ENTER, ENTER, ENTER, "JS", ENTER, ENTER, ENTER, "01", ENTER, ENTER, "C1", ENTER, ENTER,
               [] {
                 // Another station saves invoice 1 first.
                 Station other([](int) {
                   if (files::PRMMST.share() != 0 || files::INVOICE.share() != 0) return 10;
                   CLEAR(INV);
                   INV.INVNO = propose_number(Counter::INVNO);
                   return add_numbered(files::INVOICE, INV.INVNO, Counter::INVNO) == Numbered::ADDED ? 0 : 11;
                 });
                 EXPECT_EQ(other.wait(), 0);
               },
               ENTER, [] { EXPECT_EQ(at(4, 22, 6), "     2"); },  // the next number, to confirm
               CTRL_ENTER, CTRL_ESC, ESC, ESC});
  EXPECT_TRUE(invoice(1));
  EXPECT_TRUE(invoice(2));
  EXPECT_EQ(counter(), 2);
}

TEST_F(Invoices, DeletingTheLatestInvoiceUndoesItWhole) {
  item("SR2", 1, 100.0, true);
  add_unit("SR2", "AAA1");
  run(INVTBL, {ENTER, HEADER("10"), "SR2", ENTER, ENTER, ENTER, "AAA1", ENTER, ENTER, INS, "IT1", ENTER,
               "2", ENTER, ENTER, ENTER, ENTER, ESC, "C", ENTER, ENTER, ESC});
  ASSERT_TRUE(invoice(1));
  EXPECT_EQ(stock("SR2"), 0);
  EXPECT_EQ(stock("IT1"), 8);
  EXPECT_EQ(receipts().size(), 2u);
  run(INVTBL, {ENTER, DEL, ENTER, CTRL_ESC, [] { EXPECT_TRUE(on_screen("Records not available")); }, ENTER});
  EXPECT_FALSE(invoice(1));
  EXPECT_EQ(lines(1), 0);
  EXPECT_TRUE(receipts().empty());
  EXPECT_EQ(stock("SR2"), 1);
  EXPECT_EQ(stock("IT1"), 10);
  EXPECT_EQ(counter(), 0);
  SRL.SERIALNO = "AAA1";
  EXPECT_EQ(files::SRLMST.get(SRL_KEY1), 0);  // the unit is back in stock
}

TEST_F(Invoices, DelIsOfferedOnlyOnTheLatestInvoice) {
  for (int no : {1, 2}) {
    CLEAR(INV);
    INV.INVNO = no;
    INV.CSTCD = "C1";
    ASSERT_EQ(files::INVOICE.add(), 0);
  }
  ASSERT_TRUE(store_counter(Counter::INVNO, 2));
  run(INVTBL, {ENTER, DEL, [] { EXPECT_FALSE(on_screen("Press Enter to Delete")); }, ESC});
  EXPECT_TRUE(invoice(1));
}

}  // namespace
