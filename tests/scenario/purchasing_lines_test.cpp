// Purchase lines as the operator receives them: stock in, the average and recent cost, the
// vendor's price, one line and one serial record per serialised unit, the totals written into
// the header, changing and deleting lines.
#include <gtest/gtest.h>

#include "purchasing/purchase_lines.h"
#include "purchasing_fixture.h"

using namespace tillmora;
using namespace tillmora::testing;

namespace {

class PurchaseLines : public PurchasingTest {
 protected:
  void SetUp() override {
    PurchasingTest::SetUp();
    open_purchase(1, "V1", 5.00);
  }
  // The purchase in the PUR buffer with its tax record in the TAX buffer, as the purchase form
  // leaves them for its line table.
  static void open_purchase(int no, const std::string& vnd, double shipping = 0) {
    purchase(no, vnd);
    PUR.SHIPHAND = shipping;
    ASSERT_EQ(files::PURCHASE.put(), 0);
    TAX.CD = "01";
    ASSERT_EQ(files::TAXMST.get(TAX_KEY), 0);
  }
  // One line typed into the line form: item, quantity, cost.
  void receive(const char* item, const char* qty, const char* cost) {
    CLEAR(PRI);
    REQUEST = REQ_ADD;
    run(PURITMFRM, {item, ENTER, qty, ENTER, cost, ENTER});
    EXPECT_EQ(REQUEST, 0);
  }
  static VNIRecord price(const std::string& vnd, const std::string& item) {
    CLEAR(VNI);
    VNI.VNDCD = vnd;
    VNI.ITMCDGRP = item;
    EXPECT_EQ(files::VNDITM.get(VNI_VNDKEY), 0) << vnd << "/" << item;
    return VNI;
  }
};

struct Receipt {
  int stock;
  double avg;
  const char* qty;
  const char* cost;
  int new_stock;
  double new_avg;
};

class Receiving : public PurchaseLines, public ::testing::WithParamInterface<Receipt> {};

TEST_P(Receiving, RaisesStockAndAveragesTheCost) {
  const Receipt r = GetParam();
  item("IT1", r.stock, r.avg);
  receive("IT1", r.qty, r.cost);
  const ITMRecord i = item_on_file("IT1");
  EXPECT_EQ(i.QTYBAL, r.new_stock);
  EXPECT_DOUBLE_EQ(i.AVGCOST, r.new_avg);
  EXPECT_DOUBLE_EQ(i.RECNTCOST, std::stod(r.cost));
  EXPECT_DOUBLE_EQ(price("V1", "IT1").RATE, std::stod(r.cost));
  ASSERT_EQ(lines_of(1).size(), 1u);
  EXPECT_DOUBLE_EQ(lines_of(1)[0].QTY, std::stod(r.qty));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Receiving,
    ::testing::Values(Receipt{10, 4.00, "10", "5", 20, 4.50},
                      Receipt{-3, 4.00, "3", "5", 0, 0.00},         // the divisor is 0
                      Receipt{10, 4.00, "2.5", "6", 12, 4.40}));    // 2 units in, 2.5 averaged

TEST_F(PurchaseLines, TwoPurchasesAtDifferentCostsAverageAndSetTheRecentCost) {
  item("IT1");
  receive("IT1", "10", "4");
  EXPECT_DOUBLE_EQ(item_on_file("IT1").AVGCOST, 4.00);
  EXPECT_DOUBLE_EQ(ITM.RECNTCOST, 4.00);
  open_purchase(2, "V1");
  receive("IT1", "30", "6");
  const ITMRecord i = item_on_file("IT1");
  EXPECT_EQ(i.QTYBAL, 40);
  EXPECT_DOUBLE_EQ(i.AVGCOST, 5.50);  // (10 x 4 + 30 x 6) / 40
  EXPECT_DOUBLE_EQ(i.RECNTCOST, 6.00);
}

TEST_F(PurchaseLines, TheVendorsPriceIsUpdatedAndANewOneIsDated) {
  item("IT1");
  CLEAR(VNI);
  VNI.VNDCD = "V1";
  VNI.ITMCDGRP = "IT1";
  VNI.RATE = 3.00;
  VNI.DT = day_number(2023, 6, 1);
  ASSERT_EQ(files::VNDITM.add(), 0);
  receive("IT1", "1", "5");
  EXPECT_DOUBLE_EQ(price("V1", "IT1").RATE, 5.00);
  EXPECT_EQ(VNI.DT, day_number(2023, 6, 1));  // an existing price keeps its date
  open_purchase(2, "V2");
  receive("IT1", "1", "4.75");
  EXPECT_DOUBLE_EQ(price("V2", "IT1").RATE, 4.75);
  EXPECT_EQ(VNI.DT, PUR.DT);
  EXPECT_DOUBLE_EQ(price("V1", "IT1").RATE, 5.00);  // the other vendor's price stays
  EXPECT_EQ(files::VNDITM.records(VNI_VNDKEY), 2);
}

// The purchase's amount is written with the line, in its unit of work, not only when the line
// table is drawn again: a station stopped in between leaves no purchase owing the wrong amount.
TEST_F(PurchaseLines, ThePurchasesAmountFollowsEachLineAsItIsWritten) {
  item("IT1");
  open_purchase(2, "V1", 2.00);
  receive("IT1", "2", "5");  // 10.00 + 7.5 % tax + 2.00 shipping
  ASSERT_TRUE(read_purchase(2));
  EXPECT_DOUBLE_EQ(PUR.PURAMT, 12.75);
  receive("IT1", "1", "4");  // 14.00 + 1.05 + 2.00
  ASSERT_TRUE(read_purchase(2));
  EXPECT_DOUBLE_EQ(PUR.PURAMT, 17.05);
}

TEST_F(PurchaseLines, ASerialisedItemBecomesOneLineAndOneSerialRecordPerUnit) {
  item("SR1", 1, 20.00, true);
  REQUEST = REQ_CHANGE;
  int beeps = 0;
  run(PURITMTBL, {"SR1", ENTER, "3", ENTER, "20", ENTER,
                  [] {
                    EXPECT_TRUE(on_screen("I T E M   S E R I A L I Z A T I O N   F O R M"));
                    EXPECT_TRUE(on_screen("Record will be Added"));
                    EXPECT_EQ(at(11, 28, 12), "SR1         ");  // the item code
                    EXPECT_EQ(at(13, 52, 5), "    0");          // units done
                    EXPECT_EQ(at(14, 52, 6), "  3.00");         // units still to enter
                  },
                  [&] { beeps = screen::beep_count(); }, ENTER,  // a blank serial number is refused
                  [&] { EXPECT_GT(screen::beep_count(), beeps); },
                  "S-1", ENTER, [] { EXPECT_EQ(at(14, 52, 6), "  2.00"); }, "S-2", ENTER, "S-3", ENTER,
                  [] {
                    EXPECT_EQ(at(12, 41, 13), "S-1          ");
                    EXPECT_EQ(at(13, 41, 13), "S-2          ");
                    EXPECT_EQ(at(14, 41, 13), "S-3          ");
                    EXPECT_EQ(at(19, 68, 9), "    60.00");
                  },
                  ESC});
  const auto lines = lines_of(1);
  ASSERT_EQ(lines.size(), 3u);
  for (const PRIRecord& l : lines) {
    EXPECT_DOUBLE_EQ(l.QTY, 1.0);
    EXPECT_DOUBLE_EQ(l.RATE, 20.0);
  }
  EXPECT_EQ(lines[2].SERIALNO.trimmed(), "S-3");
  EXPECT_EQ(units_on_file(), (std::vector<std::string>{"SR1/S-1", "SR1/S-2", "SR1/S-3"}));
  EXPECT_EQ(stock("SR1"), 4);
  EXPECT_DOUBLE_EQ(ITM.AVGCOST, 20.00);
  ASSERT_TRUE(read_purchase(1));
  EXPECT_DOUBLE_EQ(PUR.PURAMT, 69.50);  // 60.00 + 4.50 tax + 5.00 shipping
}

TEST_F(PurchaseLines, LeavingTheSerialNumbersAsksFirstAndKeepsTheUnitsEntered) {
  item("SR1", 0, 0, true);
  REQUEST = REQ_ADD;
  CLEAR(PRI);
  run(PURITMFRM, {"SR1", ENTER, "3", ENTER, "20", ENTER, "S-1", ENTER,
                  ESC,  // back on the blank start field: the warning
                  [] { EXPECT_TRUE(on_screen("Do you want to exit without serial# (Y/N)  :")); },
                  "N", ENTER,
                  [] {
                    EXPECT_FALSE(on_screen("Do you want to exit without serial#"));
                    EXPECT_TRUE(on_screen("I T E M   S E R I A L I Z A T I O N"));
                  },
                  ESC, "Y", ENTER});
  EXPECT_EQ(REQUEST, 0);  // the unit entered was written
  ASSERT_EQ(lines_of(1).size(), 1u);
  EXPECT_EQ(units_on_file(), std::vector<std::string>{"SR1/S-1"});
  EXPECT_EQ(stock("SR1"), 1);
}

struct TotalsCase {
  const char* qty;
  const char* rate;
  const char* subtotal;  // as shown, 9 wide
  const char* tax;
  const char* amount;    // 10 wide
  double stored;
};

class Totals : public PurchaseLines, public ::testing::WithParamInterface<TotalsCase> {};

TEST_P(Totals, AddTaxAndShippingAndBecomeThePurchaseAmount) {
  const TotalsCase c = GetParam();
  item("IT1");
  REQUEST = REQ_CHANGE;
  run(PURITMTBL, {"IT1", ENTER, c.qty, ENTER, c.rate, ENTER,
                  [&] {
                    EXPECT_EQ(at(19, 68, 9), c.subtotal);
                    EXPECT_EQ(at(20, 26, 5), " 7.50");
                    EXPECT_EQ(at(20, 68, 9), c.tax);
                    EXPECT_EQ(at(21, 68, 9), "     5.00");
                    EXPECT_EQ(at(22, 67, 10), c.amount);
                  },
                  ESC});
  ASSERT_TRUE(read_purchase(1));
  EXPECT_DOUBLE_EQ(PUR.PURAMT, c.stored);
}

INSTANTIATE_TEST_SUITE_P(Cases, Totals,
                         ::testing::Values(TotalsCase{"10", "10", "   100.00", "     7.50", "    112.50", 112.50},
                                           TotalsCase{"100", "12.5", " 1,250.00", "    93.75", "  1,348.75",
                                                      1348.75}));

TEST_F(PurchaseLines, ChangingAQuantityMovesOnlyTheDifferenceAndNoCost) {
  item("IT1");
  receive("IT1", "5", "4");
  REQUEST = REQ_CHANGE;
  run(PURITMTBL, {ENTER, "3", ENTER, ENTER, ESC});  // a change opens on the quantity
  const ITMRecord i = item_on_file("IT1");
  EXPECT_EQ(i.QTYBAL, 3);
  EXPECT_DOUBLE_EQ(i.AVGCOST, 4.00);
  EXPECT_DOUBLE_EQ(i.RECNTCOST, 4.00);
  EXPECT_DOUBLE_EQ(lines_of(1)[0].QTY, 3.0);
  ASSERT_TRUE(read_purchase(1));
  EXPECT_DOUBLE_EQ(PUR.PURAMT, 17.90);  // 12.00 + 0.90 + 5.00
}

TEST_F(PurchaseLines, TheCostOfAUnitsLineCanBeChanged) {
  item("SR1", 0, 0, true);
  REQUEST = REQ_CHANGE;
  run(PURITMTBL, {"SR1", ENTER, "1", ENTER, "20", ENTER, "S-1", ENTER,
                  ENTER,  // a unit's line opens on its cost
                  "25", ENTER, ESC});
  ASSERT_EQ(lines_of(1).size(), 1u);
  EXPECT_DOUBLE_EQ(lines_of(1)[0].RATE, 25.0);
  EXPECT_DOUBLE_EQ(lines_of(1)[0].QTY, 1.0);
  EXPECT_EQ(stock("SR1"), 1);
}

TEST_F(PurchaseLines, DeletingLinesTakesTheirStockAndUnitsOut) {
  item("IT1");
  item("SR1", 0, 0, true);
  receive("IT1", "4", "2");
  REQUEST = REQ_ADD;
  CLEAR(PRI);
  run(PURITMFRM, {"SR1", ENTER, "1", ENTER, "9", ENTER, "S-9", ENTER});
  ASSERT_EQ(stock("IT1"), 4);
  ASSERT_EQ(stock("SR1"), 1);
  REQUEST = REQ_CHANGE;
  run(PURITMTBL, {DEL, [] { EXPECT_TRUE(on_screen("Press Enter to Delete")); }, ENTER, DEL, ENTER,
                  ESC});  // the list is empty: the form opens at once and Esc leaves the table
  EXPECT_TRUE(lines_of(1).empty());
  EXPECT_EQ(stock("IT1"), 0);
  EXPECT_EQ(stock("SR1"), 0);
  EXPECT_TRUE(units_on_file().empty());
}

TEST_F(PurchaseLines, APurchaseWithNoLinesOpensTheLineFormAtOnce) {
  REQUEST = REQ_CHANGE;
  run(PURITMTBL, {[] { EXPECT_TRUE(on_screen("Item Code     Item Name/Serial No.        Qty.   Rate")); }, ESC});
  EXPECT_TRUE(lines_of(1).empty());
  EXPECT_EQ(REQUEST, REQ_CHANGE);
}

TEST_F(PurchaseLines, AnUnknownItemOpensTheItemList) {
  item("IT1");
  REQUEST = REQ_ADD;
  CLEAR(PRI);
  run(PURITMFRM, {"NOPE", ENTER, [] { EXPECT_TRUE(on_screen("I T E M S   L I S T")); }, ENTER,  // IT1 chosen
                  "2", ENTER, "3", ENTER});
  ASSERT_EQ(lines_of(1).size(), 1u);
  EXPECT_EQ(lines_of(1)[0].ITMCDGRP.trimmed(), "IT1");
  EXPECT_EQ(stock("IT1"), 2);
}

}  // namespace
