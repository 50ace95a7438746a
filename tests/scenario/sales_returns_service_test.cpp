// Sales returns, work orders and RMAs as the operator enters them: a return against an invoice
// with the stock it brings back and the credit on the invoice; work orders and their parts; RMA
// items leaving stock and coming back; and the help of their screens.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "documents/document.h"
#include "files/dates.h"
#include "masters/doc_numbers.h"
#include "masters/stock.h"
#include "masters_fixture.h"
#include "sales/invoices.h"
#include "sales/returns.h"
#include "sales/rmas.h"
#include "sales/work_orders.h"
#include "screen/help.h"
#include "support/help_topics.h"
#include "support/item_records.h"
#include "support/station.h"

using namespace tillmora;
using namespace tillmora::testing;

namespace {

// Fixture for the operator-level tests. SetUp fills an open company with one tax code, customer,
// vendor and four items. The helpers then write starting records directly to the files, and each
// test runs a screen procedure with a script of keys, in which lambdas are checks made at that
// point. Afterwards the test reads back files, stock and counters. Records pass through shared
// buffers such as INV, RMA and ITM: add and put write what the buffer holds, so CLEAR comes first
// for a new record, and a later get replaces its contents.
class Service : public ProcedureTest {
 protected:
  // The base SetUp and open_company come before the first add, since the records need an open
  // company. A fatal failure here keeps the test body from running, so no test works on half a set
  // of masters.
  void SetUp() override {
    ProcedureTest::SetUp();
    open_company();
    CLEAR(TAX);
    TAX.CD = "05";
    TAX.COUNTYNM = "County";
    TAX.TAXRATE = 5.0;
    ASSERT_EQ(files::TAXMST.add(), 0);
    CLEAR(CST);
    CST.CD = "C1";
    CST.NAME = "First Customer";
    CST.WRKPHONE = "555-0101";
    ASSERT_EQ(files::CSTMST.add(), 0);
    CLEAR(VND);
    VND.CD = "V1";
    VND.CONM = "Repair Vendor Inc";
    ASSERT_EQ(files::VNDMST.add(), 0);
    // IT1 has to stay the first item added: later tests fetch it as record 1 with ITMMST.get(1) to
    // set its stock. SR1 starts with no units and SR2 with one, whose serial number is added
    // separately below so that count and serial file agree.
    item("IT1", 10, 50.00);
    item("IT2", 20, 62.50, 20);
    item("SR1", 0, 50.00, 0, true);
    item("SR2", 1, 80.00, 0, true);
    add_unit("SR2", "U-1");
  }
  // add_item makes the record, and put then rewrites it with the price and discount still missing,
  // so nothing may move the item file or the ITM buffer between the two.
  void item(const std::string& cd, int stock, double rate, double disc = 0, bool serial = false) {
    add_item(cd, stock, serial ? "Y" : "N");
    ITM.RATE = rate;
    ITM.DISC = disc;
    ASSERT_EQ(files::ITMMST.put(), 0);
  }
  // Looks for the unit by serial number and not at the item's quantity. Tests of serialised items
  // check both, because a movement has to change the count and the serial file together.
  static bool in_stock(const std::string& item, const std::string& serial) {
    return stock::find_unit(item, serial) != 0;
  }
  // Sets the key field in INV, and a successful get then fills the rest of that buffer. Checks on
  // INV.AMTRET or invoice_balance() therefore come after this call; what INV held before is lost.
  static bool read_invoice(int no) {
    INV.INVNO = no;
    return files::INVOICE.get(INV_NOKEY) == 0;
  }
  // One invoice line, a plain aggregate so that tests can write lines in braces. An empty serial
  // means goods without a serial number.
  struct Sold {
    const char* item;
    double qty, rate, disc;
    const char* serial;
  };
  // Stores a header and its lines without going through a screen, so no stock moves. The amount is
  // taken as given and not worked out from the lines: the caller passes the total with tax, as in
  // 200.00 + 10.00 = 210.00.
  void invoice(int no, const std::vector<Sold>& lines, double amount) {
    CLEAR(INV);
    INV.INVNO = no;
    INV.DATE = today();
    INV.CSTCD = "C1";
    INV.TAXCD = "05";
    INV.INVAMT = amount;
    ASSERT_EQ(files::INVOICE.add(), 0);
    for (const Sold& s : lines) {
      CLEAR(INI);
      INI.INVNO = no;
      INI.ITMCDGRP = s.item;
      INI.QTY = s.qty;
      INI.RATE = s.rate;
      INI.DISC = s.disc;
      INI.SERIALNO = s.serial;
      ASSERT_EQ(files::INVITM.add(), 0);
    }
  }
  // Invoice 1: 200.00 of goods (2 x 50.00, 1 x 62.50 less 20 %, the unit S-1 of SR1 at 50.00)
  // and 5 % tax; the goods have left stock.
  void three_line_invoice() {
    // IT2 comes to 62.50 x 0.80 = 50.00, so the goods are 100.00 + 50.00 + 50.00 = 200.00. The
    // stock set by SetUp already counts as the stock after the sale, so a full return should lead
    // to 12, 21 and 1.
    invoice(1, {{"IT1", 2, 50.00, 0, ""}, {"IT2", 1, 62.50, 20, ""}, {"SR1", 1, 50.00, 0, "S-1"}}, 210.00);
  }
  // Writes the header only. The RMA counter is not moved, so a test that checks the counter has to
  // store it itself.
  void rma(int seq, const std::string& number, const std::string& completed = "N") {
    CLEAR(RMA);
    RMA.RMASEQNO = seq;
    RMA.RMANO = number;
    RMA.VNDCD = "V1";
    RMA.CSTCD = "C1";
    RMA.COMPLETED = completed;
    RMA.PRIORITY = "1";
    ASSERT_EQ(files::RMA.add(), 0);
  }
  // An item sent under `number`: its units have already left stock.
  void sent(const std::string& number, const std::string& item, int qty, int32_t back = 0,
            const std::string& serial = "") {
    // Only the item record is written; the item's quantity on hand stays as it is. Tests that
    // depend on the units being away lower ITM.QTYBAL themselves.
    CLEAR(RMI);
    RMI.RMANO = number;
    RMI.ITMCDGRP = item;
    RMI.QTY = qty;
    // The return date also tells the state: 0 means the goods are still away, any date that they
    // are back.
    RMI.OVERDT = back;
    RMI.SERIALNO = serial;
    ASSERT_EQ(files::RMAITM.add(), 0);
  }
  // The item table of the RMA in the buffer, as its form opens it.
  void items_of(const std::string& number, std::initializer_list<Step> steps) {
    // The procedure takes its input from globals, so the buffer and REQUEST have to be set before
    // run. The number alone is enough, because an RMA's items are found by RMANO and not by its
    // sequence number.
    CLEAR(RMA);
    RMA.RMANO = number;
    REQUEST = REQ_CHANGE;
    run(RMAITMTBL, steps);
  }
  // Today in the form in which the date fields take it. As a member it outlives every script of
  // the test, so its c_str() can be handed over as a step.
  const std::string today_typed = format_mmddyy(today());
};

// Keys of a new return's header: number and date as proposed, the invoice typed, tax code,
// cheque, customer and remarks as they come.
#define RETURN_HEADER(invoice) ENTER, ENTER, invoice, ENTER, ENTER, ENTER, ENTER, ENTER

// ---------------------------------------------------------------------------------------------
// Sales returns.

TEST_F(Service, ANewReturnTakesTheInvoiceLinesBringsTheGoodsBackAndCreditsTheInvoice) {
  three_line_invoice();
  // With no return on file the table opens the form at once, so the script starts with header keys
  // and without INS. After the header the lines appear; the first ESC leaves them and the second
  // closes the table.
  run(SLSRTNTBL, {RETURN_HEADER("1"),
                  [] {
                    // The invoice's lines, with its quantities, prices and discounts.
                    EXPECT_EQ(at(4, 6, 12), "IT1         ");
                    EXPECT_EQ(at(4, 45, 7), "   2.00");
                    EXPECT_EQ(at(4, 53, 7), "  50.00");
                    EXPECT_EQ(at(4, 67, 10), "    100.00");
                    EXPECT_EQ(at(5, 61, 5), "20.00");
                    EXPECT_EQ(at(5, 67, 10), "     50.00");
                    EXPECT_EQ(at(6, 6, 3), "SR1");
                    EXPECT_EQ(at(12, 67, 10), "    200.00");
                    // Tax is worked on the goods after discount: 5 % of 200.00 is 10.00, which
                    // gives the 210.00 that is later credited to the invoice.
                    EXPECT_EQ(at(13, 30, 5), " 5.00");
                    EXPECT_EQ(at(13, 67, 10), "     10.00");
                    EXPECT_EQ(at(14, 67, 10), "    210.00");
                  },
                  ESC,
                  [] {
                    EXPECT_EQ(at(6, 2, 6), "     1");
                    EXPECT_EQ(at(6, 26, 14), "First Customer");
                    EXPECT_EQ(at(6, 62, 6), "     1");
                    EXPECT_EQ(at(6, 72, 9), "   210.00");
                  },
                  ESC});
  ASSERT_EQ(files::SRETURN.get(1), 0);
  EXPECT_DOUBLE_EQ(SRE.SREAMT, 210.00);
  EXPECT_EQ(SRE.CSTCD.trimmed(), "C1");
  EXPECT_EQ(SRE.TAXCD.trimmed(), "05");
  EXPECT_EQ(counter(Counter::SRNO), 1);
  // The invoice is read again from the file, so the checks below see what was stored and not what
  // the procedure left in INV.
  ASSERT_TRUE(read_invoice(1));
  EXPECT_DOUBLE_EQ(INV.AMTRET, 210.00);
  EXPECT_DOUBLE_EQ(invoice_balance(), 0.0);  // 210.00 due before the return
  EXPECT_EQ(all(files::SRETITM, SLI_KEY, SLI).size(), 3u);
  EXPECT_EQ(stock("IT1"), 12);
  EXPECT_EQ(stock("IT2"), 21);
  EXPECT_EQ(stock("SR1"), 1);
  EXPECT_TRUE(in_stock("SR1", "S-1"));
}

TEST_F(Service, ASecondReturnOfTheSameInvoiceIsRefused) {
  three_line_invoice();
  run(SLSRTNTBL, {RETURN_HEADER("1"), ESC, ESC});
  const int beeps = screen::beep_count();
  // A return exists now, so the table shows it and INS is needed to reach the form. The refusal
  // comes when the header is saved, before any line is copied: a second pass would have raised IT1
  // from 12 to 14 and the counter to 2.
  run(SLSRTNTBL, {INS, RETURN_HEADER("1"),
                  [&] {
                    EXPECT_TRUE(on_screen("CREATES DUPLICATE KEY"));
                    EXPECT_GT(screen::beep_count(), beeps);
                    EXPECT_TRUE(on_screen("S A L E S   R E T U R N   F O R M"));  // still open
                  },
                  CTRL_ESC, ESC});
  EXPECT_EQ(all(files::SRETURN, SRE_KEY, SRE).size(), 1u);
  EXPECT_EQ(all(files::SRETITM, SLI_KEY, SLI).size(), 3u);
  EXPECT_EQ(stock("IT1"), 12);  // the goods came back once
  EXPECT_EQ(counter(Counter::SRNO), 1);
}

TEST_F(Service, AnInvoiceThatDoesNotExistBeepsAndStaysOnTheInvoiceNumber) {
  const int beeps = screen::beep_count();
  // The two ENTERs pass the number and date. The 9 is still in its field after the refusal, so
  // CTRL_ESC is what abandons the form, and no header may be left behind.
  run(SLSRTNTBL, {ENTER, ENTER, "9", ENTER,
                  [&] {
                    EXPECT_GT(screen::beep_count(), beeps);
                    EXPECT_EQ(screen::text_at(5, 24, 1), "9");  // still being edited
                  },
                  CTRL_ESC});
  EXPECT_TRUE(all(files::SRETURN, SRE_KEY, SRE).empty());
}

TEST_F(Service, ReturnLinesEnteredChangedAndDeletedMoveStockAndSerialNumbers) {
  // An invoice without lines gives the return nothing to copy, so each stock movement below comes
  // from a line typed here.
  invoice(2, {}, 0);
  run(SLSRTNTBL, {RETURN_HEADER("2"),
                  // No lines: the line form opens at once. A serialised unit: quantity 1.
                  "SR1", ENTER, "S-9", ENTER, ENTER, ENTER,
                  [] {
                    EXPECT_EQ(stock("SR1"), 1);
                    EXPECT_TRUE(in_stock("SR1", "S-9"));
                    EXPECT_EQ(at(4, 45, 7), "   1.00");
                    EXPECT_EQ(at(4, 53, 7), "  50.00");  // the item's price, proposed
                  },
                  INS, "IT1", ENTER, "1", ENTER, ENTER, ENTER, [] { EXPECT_EQ(stock("IT1"), 11); },
                  // Changing the line from 1 to 3: two more back.
                  ENTER, "3", ENTER, ENTER, ENTER, [] { EXPECT_EQ(stock("IT1"), 13); },
                  // Deleting it takes the three out again.
                  DEL, ENTER, [] { EXPECT_EQ(stock("IT1"), 10); },
                  // Deleting the unit's line takes the unit out of stock again.
                  DEL, ENTER,
                  [] {
                    EXPECT_EQ(stock("SR1"), 0);
                    EXPECT_FALSE(in_stock("SR1", "S-9"));
                  },
                  CTRL_ESC,  // no line left: the line form opened again
                  ESC});
  EXPECT_TRUE(all(files::SRETITM, SLI_KEY, SLI).empty());
  ASSERT_TRUE(read_invoice(2));
  EXPECT_DOUBLE_EQ(INV.AMTRET, 0.0);
}

TEST_F(Service, ABlankSerialNumberOnAReturnLineBeepsAndStays) {
  invoice(2, {}, 0);
  const int beeps = screen::beep_count();
  // The second ENTER leaves the serial number blank. SR1 must stay at 0, since a unit counted
  // without a serial number would set the quantity and the serial file apart.
  run(SLSRTNTBL, {RETURN_HEADER("2"), "SR1", ENTER, ENTER,
                  [&] {
                    EXPECT_GT(screen::beep_count(), beeps);
                    EXPECT_EQ(stock("SR1"), 0);
                  },
                  CTRL_ESC, ESC});
  EXPECT_TRUE(all(files::SRETITM, SLI_KEY, SLI).empty());
}

TEST_F(Service, DeletingTheLatestReturnUndoesItAndGivesItsNumberBack) {
  three_line_invoice();
  run(SLSRTNTBL, {RETURN_HEADER("1"), ESC, ESC});
  ASSERT_EQ(stock("IT1"), 12);
  // DEL alone only asks; ENTER confirms. Everything the return did has to be reversed: lines,
  // stock, the serial number and the credit, so that 210.00 is due again. Return 1 was the latest
  // number given out, so the counter goes from 1 back to 0.
  run(SLSRTNTBL, {DEL, [] { EXPECT_TRUE(on_screen("Press Enter to Delete")); }, ENTER,
                  CTRL_ESC});  // the file is empty again: the form opened to add
  EXPECT_TRUE(all(files::SRETURN, SRE_KEY, SRE).empty());
  EXPECT_TRUE(all(files::SRETITM, SLI_KEY, SLI).empty());
  EXPECT_EQ(counter(Counter::SRNO), 0);
  EXPECT_EQ(stock("IT1"), 10);
  EXPECT_EQ(stock("IT2"), 20);
  EXPECT_EQ(stock("SR1"), 0);
  EXPECT_FALSE(in_stock("SR1", "S-1"));
  ASSERT_TRUE(read_invoice(1));
  EXPECT_DOUBLE_EQ(INV.AMTRET, 0.0);
  EXPECT_DOUBLE_EQ(invoice_balance(), 210.0);
}

TEST_F(Service, AStoredReturnKeepsItsNumberAndItsInvoice) {
  three_line_invoice();
  // Invoice 2 really exists, so typing its number is refused because the return is already stored
  // and not because the invoice cannot be found.
  invoice(2, {}, 0);
  run(SLSRTNTBL, {RETURN_HEADER("1"), ESC, ESC});
  const int beeps = screen::beep_count();
  // UP reaches the return number, where 9 is typed; the 2 is typed at the invoice number. Each
  // attempt beeps once, hence exactly two beeps. CTRL_ENTER then saves the unchanged header, which
  // must neither copy the lines again nor credit the invoice twice: AMTRET stays 210.00, not
  // 420.00.
  run(SLSRTNTBL, {ENTER, UP, "9", ENTER, ENTER, "2", ENTER,
                  [&] {
                    EXPECT_EQ(screen::beep_count(), beeps + 2);
                    EXPECT_EQ(SRE.SRNO, 1);
                    EXPECT_EQ(SRE.INVNO, 1);
                  },
                  CTRL_ENTER, ESC, ESC});
  const auto returns = all(files::SRETURN, SRE_KEY, SRE);
  ASSERT_EQ(returns.size(), 1u);
  EXPECT_EQ(returns[0].SRNO, 1);
  EXPECT_EQ(returns[0].INVNO, 1);
  EXPECT_EQ(all(files::SRETITM, SLI_KEY, SLI).size(), 3u);
  ASSERT_TRUE(read_invoice(2));
  EXPECT_DOUBLE_EQ(INV.AMTRET, 0.0);
  ASSERT_TRUE(read_invoice(1));
  EXPECT_DOUBLE_EQ(INV.AMTRET, 210.0);
}

TEST_F(Service, TheCreditLeavesAReceiptAnotherStationRecordedMeanwhile) {
  three_line_invoice();
  run(SLSRTNTBL, {RETURN_HEADER("1"),
                  [] {
                    // While the lines are open, another station takes 50.00 against the invoice.
                    Station other([](int) {
                      if (files::INVOICE.share() != 0) return 10;
                      INV.INVNO = 1;
                      if (files::INVOICE.get(INV_NOKEY) != 0) return 11;
                      return rewrite_header(files::INVOICE, files::INVOICE.pointer(), [] { INV.AMTPAID += 50.0; })
                                 ? 0
                                 : 12;
                    });
                    EXPECT_EQ(other.wait(), 0);
                  },
                  ESC, ESC});
  ASSERT_TRUE(read_invoice(1));
  // Both amounts live in the same header record. A return that wrote back a copy of the invoice
  // read before the receipt would wipe out the 50.00, so both values have to be there together.
  EXPECT_DOUBLE_EQ(INV.AMTPAID, 50.0);
  EXPECT_DOUBLE_EQ(INV.AMTRET, 210.0);
}

// ---------------------------------------------------------------------------------------------
// Work orders.

TEST_F(Service, ANewWorkOrderIsNumberedOpenAndItsPartsMoveNoStock) {
  // WOITM on its own is the screen procedure, while files::WOITM is the file of parts. The first
  // six ENTERs take the proposed values up to the customer code, whose name and telephone number
  // then come from the customer record.
  run(WOITM, {ENTER, ENTER, ENTER, ENTER, ENTER, ENTER, "C1", ENTER,
              [] {
                EXPECT_EQ(at(7, 43, 14), "First Customer");
                EXPECT_EQ(at(8, 43, 8), "555-0101");
              },
              ENTER, [] { EXPECT_EQ(at(8, 23, 1), "N"); },  // a blank flag is stored as N
              ENTER, ENTER, ENTER, ENTER, ENTER, ENTER, ENTER, ENTER, ENTER, ENTER,
              // The parts: none yet, so the part form opens at once.
              "IT1", ENTER, "2", ENTER,
              [] {
                EXPECT_EQ(at(5, 12, 12), "IT1         ");
                EXPECT_EQ(at(5, 25, 11), "Name of IT1");
                EXPECT_EQ(at(5, 51, 7), "   2.00");
                EXPECT_EQ(stock("IT1"), 10);
              },
              ESC,
              [] {
                EXPECT_EQ(at(6, 7, 6), "     1");
                EXPECT_EQ(at(6, 30, 14), "First Customer");
                EXPECT_EQ(at(6, 65, 1), "N");
                EXPECT_EQ(at(6, 75, 1), "1");
              },
              ESC});
  const auto orders = all(files::WORKORD, WOR_KEY, WOR);
  ASSERT_EQ(orders.size(), 1u);
  EXPECT_EQ(orders[0].WONO, 1);
  EXPECT_EQ(orders[0].DT, today());
  EXPECT_EQ(orders[0].COMPLETED.str(), "N");
  EXPECT_EQ(orders[0].PRIORITY.str(), "1");
  EXPECT_EQ(counter(Counter::WONO), 1);
  const auto parts = all(files::WOITM, WOI_KEY, WOI);
  ASSERT_EQ(parts.size(), 1u);
  EXPECT_EQ(parts[0].WONO, 1);
  EXPECT_DOUBLE_EQ(parts[0].QTY, 2.0);
  // The part of 2 units is on file, yet IT1 is still 10: listing a part on a work order does not
  // take it out of stock.
  EXPECT_EQ(stock("IT1"), 10);
}

TEST_F(Service, WorkOrderNumbersAndCompletedFlagsAreChecked) {
  CLEAR(WOR);
  WOR.WONO = 1;
  WOR.CSTCD = "C1";
  WOR.COMPLETED = "N";
  WOR.PRIORITY = "1";
  ASSERT_EQ(files::WORKORD.add(), 0);
  int beeps = screen::beep_count();
  // Order 1 is on file, so INS opens the form. The number field refuses 0 and then the existing 1,
  // and goes on with 2. The order is abandoned at the flag, so only the first one remains.
  run(WOITM, {INS, "0", ENTER,
              [&] {
                EXPECT_GT(screen::beep_count(), beeps);  // 0 is refused
                // Takes a new starting count, so that the beep for 0 does not count towards the
                // later check on the flag.
                beeps = screen::beep_count();
              },
              "1", ENTER, [] { EXPECT_TRUE(on_screen("CREATES DUPLICATE KEY")); }, "2", ENTER, ENTER, ENTER, ENTER,
              ENTER, ENTER, "C1", ENTER, "X", ENTER,
              [&] {
                EXPECT_GT(screen::beep_count(), beeps);  // neither Y nor N
              },
              CTRL_ESC, ESC});
  EXPECT_EQ(all(files::WORKORD, WOR_KEY, WOR).size(), 1u);
}

TEST_F(Service, OpenWorkOrdersComeFirstAndDeletingTheLatestTakesItsPartsAndNumber) {
  // Order 1 is completed and order 2 open, so a list in plain number order would show them the
  // other way round from what is expected below.
  for (int no : {1, 2}) {
    CLEAR(WOR);
    WOR.WONO = no;
    WOR.CSTCD = "C1";
    WOR.COMPLETED = no == 1 ? "Y" : "N";
    WOR.PRIORITY = "1";
    ASSERT_EQ(files::WORKORD.add(), 0);
    CLEAR(WOI);
    WOI.WONO = no;
    WOI.ITMCDGRP = "IT1";
    WOI.QTY = 1.0;
    ASSERT_EQ(files::WOITM.add(), 0);
  }
  // The orders were added directly and took no number from the counter. It is set to 2 so that
  // order 2 counts as the latest, and deleting it can bring the counter down to 1.
  ASSERT_TRUE(store_counter(Counter::WONO, 2));
  run(WOITM, {[] {
                EXPECT_EQ(at(6, 7, 6), "     2");  // open
                EXPECT_EQ(at(7, 7, 6), "     1");  // completed
              },
              DEL, ENTER, [] { EXPECT_EQ(at(6, 7, 6), "     1"); }, ESC});
  const auto orders = all(files::WORKORD, WOR_KEY, WOR);
  ASSERT_EQ(orders.size(), 1u);
  EXPECT_EQ(orders[0].WONO, 1);
  const auto parts = all(files::WOITM, WOI_KEY, WOI);
  ASSERT_EQ(parts.size(), 1u);
  EXPECT_EQ(parts[0].WONO, 1);
  EXPECT_EQ(counter(Counter::WONO), 1);
  // The deleted order had a part of 1 unit. Parts took nothing out of stock when entered, so
  // deleting them must not put anything back: 10, not 11.
  EXPECT_EQ(stock("IT1"), 10);
}

// ---------------------------------------------------------------------------------------------
// RMAs.

TEST_F(Service, ANewRmaSendsItsItemsOutOfStock) {
  // The typed number A100 and the proposed sequence number are separate fields. Counter::RMANO
  // follows the sequence number, which is why it reads 1 below.
  run(RMATBL, {ENTER, ENTER, ENTER, "A100", ENTER, "V1", ENTER,
               [] { EXPECT_EQ(at(8, 19, 17), "Repair Vendor Inc"); },
               "C1", ENTER, ENTER, ENTER, ENTER, ENTER, ENTER, ENTER, ENTER,
               // The items: none yet, so the item form opens at once.
               "IT1", ENTER, "2", ENTER, ENTER,
               [] {
                 EXPECT_EQ(stock("IT1"), 8);
                 EXPECT_EQ(at(4, 7, 3), "IT1");
                 EXPECT_EQ(at(4, 62, 4), "   2");
                 EXPECT_EQ(at(4, 68, 8), "        ");  // still away
               },
               ESC,
               [] {
                 EXPECT_EQ(at(8, 3, 2), "V1");
                 EXPECT_EQ(at(8, 10, 17), "Repair Vendor Inc");
                 EXPECT_EQ(at(8, 41, 4), "A100");
                 EXPECT_EQ(at(8, 50, 6), "     1");
               },
               ESC});
  const auto rmas = all(files::RMA, RMA_KEY, RMA);
  ASSERT_EQ(rmas.size(), 1u);
  EXPECT_EQ(rmas[0].RMASEQNO, 1);
  EXPECT_EQ(rmas[0].COMPLETED.str(), "N");
  EXPECT_EQ(rmas[0].PRIORITY.str(), "1");
  EXPECT_EQ(counter(Counter::RMANO), 1);
  const auto items = all(files::RMAITM, RMI_KEY, RMI);
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].RMANO.trimmed(), "A100");
  EXPECT_EQ(items[0].QTY, 2);
}

TEST_F(Service, NoMoreUnitsThanAreInStockCanBeSent) {
  rma(1, "A100");
  // The limit is the stock itself: 11 of 10 is refused and the quantity asked again, while exactly
  // 10 is accepted and leaves 0.
  items_of("A100", {"IT1", ENTER, "11", ENTER, [] { EXPECT_TRUE(on_screen("Crnt Stock < Qty Entered")); },
                    "10", ENTER, ENTER, ESC});
  EXPECT_EQ(stock("IT1"), 0);
}

TEST_F(Service, ASerialisedUnitLeavesTheSerialFileWhenSentAndReturnsWhenReceived) {
  rma(1, "A100");
  items_of("A100", {"SR2", ENTER, "U-1", ENTER,  // quantity 1: the cursor is on the return date
                    ENTER,
                    [] {
                      EXPECT_EQ(stock("SR2"), 0);
                      EXPECT_FALSE(in_stock("SR2", "U-1"));
                      EXPECT_EQ(at(4, 62, 4), "   1");
                    },
                    ENTER, today_typed.c_str(), ENTER,
                    [] { EXPECT_TRUE(on_screen("Item Has Been Received Back? Give Y/N")); }, "y", ENTER, ESC});
  EXPECT_EQ(stock("SR2"), 1);
  EXPECT_TRUE(in_stock("SR2", "U-1"));
}

// The answer to "Item Has Been Received Back?" when the return date of 2 units away is typed.
struct Answer {
  const char* name;
  std::vector<int> keys;  // after the date
  int stock;              // IT1 afterwards (8 while away)
  bool dated;             // the item stored with its return date
  bool beeps;             // the answer was refused once
};

// Service already brings in the test base class, so only the parameter interface is added;
// TestWithParam would bring in a second one.
class ReturnDate : public Service, public ::testing::WithParamInterface<Answer> {};

TEST_P(ReturnDate, BringsTheItemBackOnlyWhenConfirmed) {
  const Answer& a = GetParam();
  rma(1, "A100");
  ASSERT_EQ(files::ITMMST.get(1), 0);
  ITM.QTYBAL = 8;  // the 2 units are away
  ASSERT_EQ(files::ITMMST.put(), 0);
  sent("A100", "IT1", 2);
  const int beeps = screen::beep_count();
  // Each answer has its own number of keys, known only at run time, so the script is queued key by
  // key and the procedure called directly instead of through items_of. That leaves clearing old
  // keys and setting RMA and REQUEST to this test.
  screen::clear_script();
  screen::push_key(ENTER);  // change the item: the cursor starts on the return date
  screen::type(today_typed);
  screen::push_key(ENTER);
  for (int k : a.keys) screen::push_key(k);
  screen::push_key(ESC);
  CLEAR(RMA);
  RMA.RMANO = "A100";
  REQUEST = REQ_CHANGE;
  try {
    RMAITMTBL();
  } catch (const screen::ScriptExhausted& e) {
    ADD_FAILURE() << e.what();
  }
  // Keys left over would mean the procedure closed early or never asked the question, even if the
  // stock happened to be right.
  EXPECT_EQ(screen::keys_left(), 0u);
  EXPECT_EQ(stock("IT1"), a.stock);
  // The item written by sent is the only one in the file, hence record 1.
  ASSERT_EQ(files::RMAITM.get(1), 0);
  EXPECT_EQ(RMI.OVERDT != 0, a.dated);
  EXPECT_EQ(screen::beep_count() > beeps, a.beeps);
}

// Yes brings back 8 + 2 = 10. No keeps the date but leaves stock at 8, so the date alone moves
// nothing. Any other key beeps and the question stays for a second answer. ESC drops the date as
// well, and the closing ESC then leaves the list. The names become part of the test names, so they
// can hold no spaces.
INSTANTIATE_TEST_SUITE_P(Answers, ReturnDate,
                         ::testing::Values(Answer{"Yes", {'Y', ENTER}, 10, true, false},
                                           Answer{"No", {'n', ENTER}, 8, true, false},
                                           Answer{"AnythingElseAsksAgain", {'X', ENTER, 'y', ENTER}, 10, true, true},
                                           Answer{"EscLeavesUnsaved", {ESC}, 8, false, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// The stock of 10 already includes the 2 units that came back. If the item were still treated as
// away, raising its quantity from 2 to 5 would send 3 more and leave 7.
TEST_F(Service, AReceivedItemStaysReceivedAndItsQuantityMovesNothing) {
  rma(1, "A100");
  sent("A100", "IT1", 2, today());
  const int beeps = screen::beep_count();
  // Emptying the date is refused; changing the quantity of goods already back moves no stock.
  items_of("A100", {ENTER, " ", ENTER, [&] { EXPECT_GT(screen::beep_count(), beeps); }, UP, "5", ENTER, ENTER,
                    ESC});
  EXPECT_EQ(stock("IT1"), 10);
  ASSERT_EQ(files::RMAITM.get(1), 0);
  EXPECT_EQ(RMI.QTY, 5);
  EXPECT_EQ(RMI.OVERDT, today());
}

TEST_F(Service, DeletingAnItemGivesItsStockBackOnlyWhileItIsAway) {
  struct Case {
    int32_t back;
    int stock_after;
  };
  // Both cases start with 8 on hand. An item still away gives its 2 units back for 10; one already
  // received was counted on its return, so stock stays at 8.
  for (const Case c : {Case{0, 10}, Case{today(), 8}}) {
    SCOPED_TRACE(c.back);
    // Clears what the previous case left, since its RMA header is still on file. Each file is
    // walked by its own key, and the loop ends when next finds no further record.
    for (KeyedFile* f : {&files::RMA, &files::RMAITM}) {
      f->set(f == &files::RMA ? RMA_KEY : RMI_KEY);
      while (f->next() == 0) f->erase();
    }
    ASSERT_EQ(files::ITMMST.get(1), 0);
    ITM.QTYBAL = 8;
    ASSERT_EQ(files::ITMMST.put(), 0);
    rma(1, "A100");
    sent("A100", "IT1", 2, c.back);
    items_of("A100", {DEL, ENTER, CTRL_ESC});  // the list is empty: the form opened to add
    EXPECT_EQ(stock("IT1"), c.stock_after);
    EXPECT_TRUE(all(files::RMAITM, RMI_KEY, RMI).empty());
  }
}

TEST_F(Service, TwoRmasWithTheSameNumberShowTheSameItems) {
  rma(1, "A100");
  rma(2, "a100");  // the same number: keys compare without regard to case
  rma(3, "B200");
  sent("A100", "IT1", 2);
  sent("B200", "IT2", 1);
  // The blank second row matters as much as the first: it shows that the item of B200 is not mixed
  // in.
  const auto only_the_shared_item = [] {
    EXPECT_EQ(at(4, 7, 3), "IT1");
    EXPECT_EQ(at(5, 7, 3), "   ");
  };
  // Saving each RMA as it is opens its items.
  run(RMATBL, {ENTER, CTRL_ENTER, only_the_shared_item, ESC, ESC});
  run(RMATBL, {DOWN, ENTER, CTRL_ENTER, only_the_shared_item, ESC, ESC});
  run(RMATBL, {DOWN, DOWN, ENTER, CTRL_ENTER, [] { EXPECT_EQ(at(4, 7, 3), "IT2"); }, ESC, ESC});
}

TEST_F(Service, DeletingAnRmaShowsItsItemsAndKeepsTheCounter) {
  rma(1, "A100");
  ASSERT_TRUE(store_counter(Counter::RMANO, 1));
  ASSERT_EQ(files::ITMMST.get(1), 0);
  // The 6 on hand stands for 10 less the two items of 2 units below.
  ITM.QTYBAL = 6;
  ASSERT_EQ(files::ITMMST.put(), 0);
  sent("A100", "IT1", 2);
  sent("A100", "IT1", 2);
  const int beeps = screen::beep_count();
  // Deleting the RMA gives no stock back by itself; its items are then listed to be deleted one at
  // a time. One is deleted, so stock goes from 6 to 8 and not to 10, and the other stays on file.
  // Unlike returns and work orders, the latest RMA does not give its number back, so the counter
  // remains 1.
  run(RMATBL, {DEL, ENTER,
               [] { EXPECT_EQ(at(4, 7, 3), "IT1"); },  // the items of its number
               INS, [&] { EXPECT_GT(screen::beep_count(), beeps); },  // none added to a deleted RMA
               DEL, ENTER, [] { EXPECT_EQ(stock("IT1"), 8); },
               ESC,
               CTRL_ESC});  // no RMA left: the form opened to add
  EXPECT_TRUE(all(files::RMA, RMA_KEY, RMA).empty());
  EXPECT_EQ(all(files::RMAITM, RMI_KEY, RMI).size(), 1u);  // left with the number
  EXPECT_EQ(counter(Counter::RMANO), 1);
}

TEST_F(Service, TheVendorLocatorFindsTheVendorAmongTheOpenRmas) {
  // The three RMAs share sequence number, RMA number and priority, so only the vendor code can
  // lead to the right one. It is typed in lower case to show that the search ignores case.
  for (const char* v : {"V1", "V2", "V3"}) {
    CLEAR(RMA);
    RMA.RMASEQNO = 1;
    RMA.RMANO = "X";
    RMA.VNDCD = v;
    RMA.COMPLETED = "N";
    RMA.PRIORITY = "1";
    ASSERT_EQ(files::RMA.add(), 0);
  }
  run(RMATBL, {"v3", ENTER, [] { EXPECT_EQ(RMA.VNDCD.trimmed(), "V3"); }, CTRL_ESC, ESC});
}

// ---------------------------------------------------------------------------------------------
// Help.

class ServiceHelp : public ::testing::TestWithParam<const char*> {};

TEST_P(ServiceHelp, TopicsHaveTextThatFitsTheWindow) {
  tillmora::testing::expect_help_topic_fits(GetParam());
}

// One test per topic name, so a missing or oversized text fails on its own. A new screen or field
// with help needs its topic added here to be checked.
INSTANTIATE_TEST_SUITE_P(
    Screens, ServiceHelp,
    ::testing::Values("SLSRTNTBL", "SLSRTNFRM", "SRESRNO", "SREDT", "SREINVNO", "SRETAXCD", "SRECHKNO", "SRECSTCD",
                      "SREREMAR", "SLSRTNITMTBL", "SLSRTNITMFRM", "INIITMCD", "INISRLNO", "INIQTY", "INIRATE",
                      "INIDIS", "WOITM", "WOFRM", "WORWONO", "WORDT", "WORTMST", "WORDUEON", "WORTMENE",
                      "WORTECNM", "WORCSTCD", "WORCOMP", "PRIORITY", "WORITREC", "WORPROB", "WORSOLN", "WOITMTBL",
                      "WOITMFRM", "RMATBL", "RMAFRM", "RMASEQNO", "RMADT", "RMASHPVI", "RMARMANO", "RMAVNDCD",
                      "RMACSTCD", "RMACOMP", "RMAPRIO", "RMARMARK", "RMAACTIN", "RMAITMTBL", "RMAITMFRM",
                      "RMIOVRDT"));

}  // namespace
