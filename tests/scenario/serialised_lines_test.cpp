// Serialised lines whose item is changed (invoice line, return line, RMA item, purchase line), an
// RMA item dated but not received back, the RMA's Y/N answer, and the purchase line's required
// quantity, as the operator enters them. After each, the books agree: stock as the documents
// give it and SRLMST.DAT holding exactly the units in stock.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "files/dates.h"
#include "maintenance/books_check.h"
#include "masters/stock.h"
#include "masters_fixture.h"
#include "purchasing/purchase_lines.h"
#include "sales/invoices.h"
#include "sales/returns.h"
#include "sales/rmas.h"
#include "support/shop_seed.h"

using namespace tillmora;
using namespace tillmora::testing;

namespace {

using Units = std::vector<std::string>;

class Serials : public ProcedureTest {
 protected:
  void SetUp() override {
    ProcedureTest::SetUp();
    open_company();
    ASSERT_EQ(files::PRMMST.get(1), 0);
    PRM.INVNO = 1;
    PRM.PURNO = 1;
    PRM.SRNO = 1;
    PRM.RMANO = 1;
    ASSERT_EQ(files::PRMMST.put(), 0);
    add_tax_code("01", 0);
    add_customer();
    add_vendor();
  }
  void TearDown() override {
    EXPECT_EQ(books::check(), std::vector<std::string>{});
    ProcedureTest::TearDown();
  }
  // A serialised item with `units` in stock (its opening stock) and `more` units gone with the
  // documents the test writes (also opening stock: the documents take them out again).
  static void serial_item(const std::string& code, const Units& units, int more = 0) {
    add_stocked_item(code, static_cast<int>(units.size()), static_cast<int64_t>(units.size()) + more, "Y");
    for (const std::string& u : units) add_unit(code, u);
  }
  static void fix_stock(const std::string& code, int qty) {
    ITM.CDGRP = code;
    ASSERT_EQ(files::ITMMST.get(ITM_KEY), 0);
    ITM.QTYBAL = qty;
    ASSERT_EQ(files::ITMMST.put(), 0);
  }
  static Units units_of(const std::string& item) {
    Units out;
    for (const std::string& u : units_on_file())
      if (u.rfind(item + "/", 0) == 0) out.push_back(u.substr(item.size() + 1));
    return out;
  }
  static void invoice_lines() {
    INV.INVNO = 1;
    ASSERT_EQ(files::INVOICE.get(INV_NOKEY), 0);
    TAX.CD = "01";
    ASSERT_EQ(files::TAXMST.get(TAX_KEY), 0);
    NEWDOC = 0;
    invoicing::current_run().header = files::INVOICE.pointer();
    REQUEST = REQ_CHANGE;
  }
};

// ---------------------------------------------------------------------------------------------
// Invoice lines: unit SA-2 of SA was sold; the line is given item SB instead.

TEST_F(Serials, AnInvoiceLineGivenAnotherItemSellsThatItemsUnitAndGivesTheOldUnitBack) {
  serial_item("SA", {"SA-1"}, 1);
  serial_item("SB", {"SB-1"});
  add_invoice(1, 0);
  add_invoice_line(1, "SA", 1, 0, "SA-2");
  invoice_lines();
  run(INVITMTBL, {ENTER,  // a unit's line opens on its item
                  "SB", ENTER, ENTER, ENTER,
                  // The serial number is asked again, now of SB's units.
                  "SB-1", ENTER, ENTER,
                  [] {
                    EXPECT_EQ(stock("SA"), 2);
                    EXPECT_EQ(stock("SB"), 0);
                    EXPECT_EQ(units_of("SA"), (Units{"SA-1", "SA-2"}));
                    EXPECT_EQ(units_of("SB"), Units{});
                    EXPECT_EQ(books::check(), std::vector<std::string>{});
                  },
                  // Deleting the line afterwards gives back SB's unit, not one that never existed.
                  DEL, ENTER, CTRL_ESC});
  EXPECT_EQ(stock("SA"), 2);
  EXPECT_EQ(stock("SB"), 1);
  EXPECT_EQ(units_of("SA"), (Units{"SA-1", "SA-2"}));
  EXPECT_EQ(units_of("SB"), Units{"SB-1"});
}

TEST_F(Serials, AnInvoiceLineCannotTakeAUnitTheNewItemDoesNotHave) {
  serial_item("SA", {}, 1);
  serial_item("SB", {"SB-1"});
  add_invoice(1, 0);
  add_invoice_line(1, "SA", 1, 0, "SA-2");
  invoice_lines();
  // SB has no unit SA-2: its unit list opens; left without a choice, the line stays as it was.
  run(INVITMTBL, {ENTER, "SB", ENTER, ENTER, ENTER, ENTER,
                  [] { EXPECT_TRUE(on_screen("I T E M   S E R I A L #")); }, ESC, CTRL_ESC, ESC});
  EXPECT_EQ(stock("SA"), 0);
  EXPECT_EQ(stock("SB"), 1);
  EXPECT_EQ(units_of("SB"), Units{"SB-1"});
  ASSERT_EQ(files::INVITM.get(1), 0);
  EXPECT_EQ(INI.ITMCDGRP.trimmed(), "SA");
}

// ---------------------------------------------------------------------------------------------
// Return lines: unit R-1 of SA was brought back; the line is given item SB and unit R-2.

TEST_F(Serials, AReturnLineGivenAnotherItemTakesTheOldUnitOutAndBringsTheNewOneIn) {
  serial_item("SA", {"R-1"}, -1);
  serial_item("SB", {});
  add_invoice(1, 0);
  CLEAR(SRE);
  SRE.SRNO = 1;
  SRE.INVNO = 1;
  SRE.CSTCD = "C1";
  SRE.TAXCD = "01";
  ASSERT_EQ(files::SRETURN.add(), 0);
  CLEAR(SLI);
  SLI.SRNO = 1;
  SLI.ITMCDGRP = "SA";
  SLI.SERIALNO = "R-1";
  SLI.QTY = 1.0;
  ASSERT_EQ(files::SRETITM.add(), 0);
  ASSERT_EQ(files::SRETURN.get(1), 0);
  TAX.CD = "01";
  ASSERT_EQ(files::TAXMST.get(TAX_KEY), 0);
  REQUEST = REQ_CHANGE;
  run(SLSRTNITMTBL, {ENTER, UP, UP,  // from the quantity back to the item
                     "SB", ENTER, "R-2", ENTER, ENTER, ENTER, ESC});
  EXPECT_EQ(stock("SA"), 0);
  EXPECT_EQ(stock("SB"), 1);
  EXPECT_EQ(units_of("SA"), Units{});
  EXPECT_EQ(units_of("SB"), Units{"R-2"});
  ASSERT_EQ(files::SRETITM.get(1), 0);
  EXPECT_EQ(SLI.ITMCDGRP.trimmed() + "/" + SLI.SERIALNO.trimmed(), "SB/R-2");
}

// ---------------------------------------------------------------------------------------------
// RMA items.

class RmaItems : public Serials {
 protected:
  void SetUp() override {
    Serials::SetUp();
    add_rma();
  }
  // Unit `serial` of `item` sent (it has left stock).
  static void sent(const std::string& item, const std::string& serial) {
    CLEAR(RMI);
    RMI.RMANO = "A100";
    RMI.ITMCDGRP = item;
    RMI.SERIALNO = serial;
    RMI.QTY = 1;
    ASSERT_EQ(files::RMAITM.add(), 0);
  }
  void items(std::initializer_list<Step> steps) {
    CLEAR(RMA);
    RMA.RMANO = "A100";
    REQUEST = REQ_CHANGE;
    run(RMAITMTBL, steps);
  }
  const std::string today_typed = format_mmddyy(today());
};

TEST_F(RmaItems, AnItemGivenAnotherItemSendsThatItemsUnitAndGivesTheOldUnitBack) {
  serial_item("SA", {"SA-1"}, 1);
  serial_item("SB", {"SB-1"});
  sent("SA", "SA-2");
  items({ENTER, UP, UP, UP,  // from the return date back to the item
         "SB", ENTER, "SB-1", ENTER, ENTER, ESC});
  EXPECT_EQ(stock("SA"), 2);
  EXPECT_EQ(stock("SB"), 0);
  EXPECT_EQ(units_of("SA"), (Units{"SA-1", "SA-2"}));
  EXPECT_EQ(units_of("SB"), Units{});
  ASSERT_EQ(files::RMAITM.get(1), 0);
  EXPECT_EQ(RMI.ITMCDGRP.trimmed() + "/" + RMI.SERIALNO.trimmed(), "SB/SB-1");
}

TEST_F(RmaItems, AnItemNotReceivedBackKeepsItsDateAndStaysAwayUntilDeleted) {
  serial_item("SA", {}, 1);
  sent("SA", "SA-2");
  items({ENTER, today_typed.c_str(), ENTER,
         [] { EXPECT_TRUE(on_screen("Item Has Been Received Back? Give Y/N")); }, "n", ENTER,
         [] {
           EXPECT_EQ(stock("SA"), 0);
           EXPECT_EQ(units_of("SA"), Units{});
           ASSERT_EQ(files::RMAITM.get(1), 0);
           EXPECT_EQ(RMI.OVERDT, today());
           EXPECT_EQ(books::check(), std::vector<std::string>{});
         },
         // A later change of the filled date does not ask again and moves nothing.
         ENTER, format_mmddyy(today() - 1).c_str(), ENTER,
         [] {
           EXPECT_FALSE(on_screen("Item Has Been Received Back? Give Y/N"));
           EXPECT_EQ(stock("SA"), 0);
           ASSERT_EQ(files::RMAITM.get(1), 0);
           EXPECT_EQ(RMI.OVERDT, today() - 1);
         },
         // Still away: deleting it gives the unit back.
         DEL, ENTER, CTRL_ESC});
  EXPECT_EQ(stock("SA"), 1);
  EXPECT_EQ(units_of("SA"), Units{"SA-2"});
}

TEST_F(RmaItems, ALetterTypedOverAWrongAnswerTakesItsPlace) {
  serial_item("SA", {}, 1);
  sent("SA", "SA-2");
  items({ENTER, today_typed.c_str(), ENTER, "x", [] { EXPECT_TRUE(on_screen("Give Y/N X")); }, "y",
         [] { EXPECT_TRUE(on_screen("Give Y/N Y")); }, ENTER, ESC});
  EXPECT_EQ(stock("SA"), 1);
  EXPECT_EQ(units_of("SA"), Units{"SA-2"});
}

// ---------------------------------------------------------------------------------------------
// Purchase lines.

class PurchaseLines : public Serials {
 protected:
  void SetUp() override {
    Serials::SetUp();
    CLEAR(PUR);
    PUR.PURNO = 1;
    PUR.VNDCD = "V1";
    PUR.TAXCD = "01";
    PUR.DT = today();
    ASSERT_EQ(files::PURCHASE.add(), 0);
  }
  static void lines() {
    ASSERT_EQ(files::PURCHASE.get(1), 0);
    TAX.CD = "01";
    ASSERT_EQ(files::TAXMST.get(TAX_KEY), 0);
    REQUEST = REQ_CHANGE;
  }
};

TEST_F(PurchaseLines, AReceivedUnitKeepsItsItemAndTheFormSaysWhy) {
  serial_item("SA", {"P-1"}, -1);
  serial_item("SB", {});
  add_purchase_line(1, "SA", 1, 10, "P-1");
  lines();
  run(PURITMTBL, {ENTER, UP, UP,  // from the cost back to the item
                  "SB", ENTER,
                  [] {
                    EXPECT_TRUE(on_screen("A UNIT KEEPS ITS ITEM CODE"));
                    EXPECT_EQ(at(16, 13, 12), "SA          ");
                  },
                  CTRL_ESC, ESC});
  EXPECT_EQ(stock("SA"), 1);
  EXPECT_EQ(units_of("SA"), Units{"P-1"});
}

TEST_F(PurchaseLines, LooseStockDoesNotBecomeUnitsAndTheFormSaysWhy) {
  add_stocked_item("LS", 3, 0);
  serial_item("SB", {});
  add_purchase_line(1, "LS", 3, 10);
  lines();
  run(PURITMTBL, {ENTER, UP, "SB", ENTER, [] { EXPECT_TRUE(on_screen("SERIALISED ITEM: ADD A LINE")); }, CTRL_ESC,
                  ESC});
  EXPECT_EQ(stock("LS"), 3);
  EXPECT_EQ(stock("SB"), 0);
}

TEST_F(PurchaseLines, TheQuantityIsRequired) {
  add_stocked_item("IT1", 0, 0);
  lines();
  const int beeps = screen::beep_count();
  // No lines: the line form opens at once. A blank quantity, then 0, are refused.
  run(PURITMTBL, {"IT1", ENTER, ENTER,
                  [&] {
                    EXPECT_EQ(screen::beep_count(), beeps + 1);
                    EXPECT_EQ(at(17, 52, 7), "       ");
                  },
                  "0", ENTER, [&] { EXPECT_EQ(screen::beep_count(), beeps + 2); },
                  "2", ENTER, "5", ENTER, ESC});
  EXPECT_EQ(stock("IT1"), 2);
  CLEAR(VNI);
  VNI.VNDCD = "V1";
  VNI.ITMCDGRP = "IT1";
  ASSERT_EQ(files::VNDITM.get(VNI_VNDKEY), 0);
  EXPECT_DOUBLE_EQ(VNI.RATE, 5.00);
}

}  // namespace
