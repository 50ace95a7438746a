// Purchases as the operator enters them: the choice of table, numbers and the duplicate
// re-check, receiving an open purchase order, deleting a purchase, the unpaid-purchases list.
#include <gtest/gtest.h>

#include "purchasing/purchases.h"
#include "purchasing_fixture.h"
#include "support/station.h"

using namespace tillmora;
using namespace tillmora::testing;

namespace {

// These tests drive the purchase tables by key script and check that one action keeps several
// files in step: the purchase header and its lines, stock, serial-numbered units, vendor prices,
// the purchase order and the number counter. Some receive an order into a purchase, some delete a
// purchase, and others cover numbering and the list used to pick an unpaid purchase. The helpers
// work through shared buffers, so checks on ITM rely on the stock call just before them. REQUEST
// tells the unpaid list to act as a picker and shows afterwards whether something was chosen.
class Purchases : public PurchasingTest {
 protected:
  // Writes one purchase line directly, without touching stock or the header, so a caller must seed
  // quantities and units that fit it. A failed ASSERT leaves this helper but not the test that
  // called it.
  static void line(int purno, const std::string& item, double qty, double rate, const std::string& serial = "") {
    CLEAR(PRI);
    PRI.PURNO = purno;
    PRI.ITMCDGRP = item;
    PRI.QTY = qty;
    PRI.RATE = rate;
    PRI.SERIALNO = serial;
    ASSERT_EQ(files::PURITM.add(), 0);
  }
};

TEST_F(Purchases, TheChoiceOfTableTakesOnlyNOrV) {
  purchase(1, "V1", 10.00);
  const int beeps = screen::beep_count();
  // A refused "x" beeps and leaves the choice window up, so "V" can be typed straight afterwards.
  run(PURTBL, {"x", ENTER,
               [&] {
                 EXPECT_GT(screen::beep_count(), beeps);
                 EXPECT_TRUE(on_screen("Table of Purchase in sequence of Purchase Number"));
               },
               "V", ENTER,
               [] {
                 EXPECT_TRUE(on_screen("P U R C H A S E S   B Y   V E N D O R  C O D E"));
                 EXPECT_EQ(at(9, 1, 6), "V1    ");
                 EXPECT_EQ(at(9, 8, 13), "Vendor One Co");
               },
               ESC});  // back to the menu
}

TEST_F(Purchases, ANewPurchaseReceivesAnOpenOrder) {
  item("A");
  item("B", 0, 0, true);
  order(7, "N", 4.00);
  order_line(7, "A", 2, 3.00);
  order_line(7, "B", 2, 10.00);
  order_line(7, "GONE", 5, 1.00);  // an item no longer on file is skipped
  // With no purchases on file the form opens at once. Typing order number 7 fills the header from
  // the order, and the lines are received when the header is saved.
  run(PURTBL, {"N", ENTER, ENTER, ENTER, "7", ENTER,
               [] {
                 EXPECT_EQ(at(4, 64, 8), "02/01/24");  // the order's values
                 EXPECT_EQ(at(6, 25, 6), "  4.00");
                 EXPECT_EQ(at(8, 25, 6), "V1    ");
                 EXPECT_EQ(at(9, 25, 13), "Vendor One Co");
               },
               "B-77", ENTER, ENTER, ENTER, ENTER,
               [] { EXPECT_TRUE(on_screen("You may have to serialize some items in the table.")); }, ENTER,
               "B-001", ENTER, "B-002", ENTER,
               [] {
                 EXPECT_EQ(at(12, 2, 12), "A           ");
                 EXPECT_EQ(at(13, 41, 5), "B-001");
                 EXPECT_EQ(at(14, 41, 5), "B-002");
                 EXPECT_EQ(at(22, 67, 10), "     31.95");  // (6.00 + 20.00) + 7.5 % + 4.00
               },
               ESC, ESC});
  ASSERT_TRUE(read_purchase(1));
  EXPECT_EQ(PUR.PONO, 7);
  // The date comes from the order, not from today, which the form first proposed.
  EXPECT_EQ(PUR.DT, day_number(2024, 2, 1));
  EXPECT_EQ(PUR.VNDCD.trimmed(), "V1");
  EXPECT_DOUBLE_EQ(PUR.SHIPHAND, 4.00);
  EXPECT_DOUBLE_EQ(PUR.PURAMT, 31.95);
  // Receiving moves the order from open to completed, so it is found under "Y" and no longer under
  // "N".
  EXPECT_TRUE(read_order("Y", 7));
  EXPECT_FALSE(read_order("N", 7));
  const auto lines = lines_of(1);
  // Item A stays one line of 2. Item B needs a serial number for each unit, so its quantity of 2
  // becomes two lines of 1, and GONE adds none.
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_DOUBLE_EQ(lines[0].QTY, 2.0);
  EXPECT_EQ(lines[1].SERIALNO.trimmed(), "B-001");
  EXPECT_DOUBLE_EQ(lines[1].QTY, 1.0);
  EXPECT_DOUBLE_EQ(lines[2].RATE, 10.0);
  EXPECT_EQ(stock("A"), 2);
  // Reads the item that stock("A") has just loaded, so this check must stay directly after that
  // call.
  EXPECT_DOUBLE_EQ(ITM.RECNTCOST, 3.00);
  EXPECT_EQ(stock("B"), 2);
  EXPECT_EQ(units_on_file(), (std::vector<std::string>{"B/B-001", "B/B-002"}));
  // The loose item's price is dated with the purchase.
  VNI.VNDCD = "V1";
  VNI.ITMCDGRP = "A";
  // The key is made of vendor and item, so both fields are set before the lookup.
  ASSERT_EQ(files::VNDITM.get(VNI_VNDKEY), 0);
  EXPECT_DOUBLE_EQ(VNI.RATE, 3.00);
  EXPECT_EQ(VNI.DT, day_number(2024, 2, 1));
  EXPECT_EQ(counter(Counter::PURNO), 1);
}

TEST_F(Purchases, GivingUpTheSerialNumbersOfAnOrderKeepsThePurchaseWhole) {
  item("A");
  item("B", 0, 0, true);
  order(7, "N", 4.00);
  order_line(7, "A", 2, 3.00);
  order_line(7, "B", 2, 10.00);
  // Two units of B are due, but the operator gives one serial number and then leaves. A and the
  // first B are already received and must stay.
  run(PURTBL, {"N", ENTER, ENTER, ENTER, "7", ENTER, ENTER, ENTER, ENTER, ENTER,
               ENTER,  // the notice
               "B-001", ENTER, ESC, [] { EXPECT_TRUE(on_screen("Do you want to exit without serial#")); }, "Y",
               ENTER,  // the purchase form is left at once
               ESC});
  // The header stands with the lines received so far and the amount they make.
  ASSERT_TRUE(read_purchase(1));
  // One B is missing, so the lines make 16.00. Tax adds 1.20 and shipping 4.00, giving 21.20.
  EXPECT_DOUBLE_EQ(PUR.PURAMT, 21.20);  // (6.00 + 10.00) + 7.5 % + 4.00
  EXPECT_EQ(lines_of(1).size(), 2u);
  EXPECT_EQ(stock("A"), 2);
  EXPECT_EQ(stock("B"), 1);
  // The order counts as completed even though one of its units was never received.
  EXPECT_TRUE(read_order("Y", 7));
}

class NotAnOpenOrder : public Purchases, public ::testing::WithParamInterface<const char*> {};

// The parameter is both typed as keys and converted to the expected number, so it must be plain
// digits.
TEST_P(NotAnOpenOrder, IsStoredAsTypedAndNothingIsTakenOver) {
  item("A");
  order(8, "Y");
  order_line(8, "A", 2, 3.00);
  ASSERT_TRUE(read_order("Y", 8));
  // The snapshot follows a read of order 8, and the same read is repeated before the comparison at
  // the end.
  const std::string completed = files::PURORD.snapshot();
  run(PURTBL, {"N", ENTER, ENTER, ENTER, GetParam(), ENTER, ENTER, ENTER, "01", ENTER, "V1", ENTER,
               ESC,  // the line form opens at once: left without a line
               ESC});
  ASSERT_TRUE(read_purchase(1));
  EXPECT_EQ(PUR.PONO, std::stoi(GetParam()));
  EXPECT_TRUE(lines_of(1).empty());
  EXPECT_EQ(stock("A"), 0);
  ASSERT_TRUE(read_order("Y", 8));
  EXPECT_EQ(files::PURORD.snapshot(), completed);
}

// Order 8 exists but is completed, and 99 is not on file. Both must be kept as plain reference
// numbers.
INSTANTIATE_TEST_SUITE_P(Orders, NotAnOpenOrder, ::testing::Values("8", "99"));

// The unnamed namespace keeps this type apart from the one of the same name in the order tests.
struct DeleteCase {
  int deleted, kept;
  int32_t counter_after;
};

class DeletingPurchases : public Purchases, public ::testing::WithParamInterface<DeleteCase> {};

TEST_P(DeletingPurchases, TakesTheirStockAndUnitsOutAndKeepsPaymentsAndOrders) {
  const DeleteCase c = GetParam();
  // The seeded stock matches the lines below: 6 of IT1 is 3 whole units from each of two
  // purchases, and 2 of SR1 is one unit from each.
  item("IT1", 6, 2.00);
  item("SR1", 2, 50.00, true);
  order(7, "Y");
  for (int no : {1, 2}) {
    purchase(no, "V1", 100.00, 0);
    line(no, "IT1", 3.5, 2.00);  // 3 units moved in
    line(no, "SR1", 1, 50.00, "S-" + std::to_string(no));
    add_unit("SR1", "S-" + std::to_string(no));
  }
  // The purchase to be deleted gets an order and a payment, to prove that neither is removed or
  // reopened with it.
  ASSERT_TRUE(read_purchase(c.deleted));
  PUR.PONO = 7;
  PUR.AMTPAID = 40.00;
  ASSERT_EQ(files::PURCHASE.put(), 0);
  CLEAR(PAY);
  PAY.PAYNO = 1;
  PAY.PURNO = c.deleted;
  PAY.VNDCD = "V1";
  PAY.AMTPAID = 40.00;
  ASSERT_EQ(files::PAYMENT.add(), 0);
  ASSERT_TRUE(store_counter(Counter::PURNO, 2));
  if (c.deleted == 2)
    run(PURTBL, {"N", ENTER, DOWN, DEL, [] { EXPECT_TRUE(on_screen("Press Enter to Delete")); }, ENTER, ESC});
  else
    run(PURTBL, {"N", ENTER, DEL, ENTER, ESC});
  EXPECT_FALSE(read_purchase(c.deleted));
  EXPECT_TRUE(read_purchase(c.kept));
  EXPECT_TRUE(lines_of(c.deleted).empty());
  EXPECT_EQ(lines_of(c.kept).size(), 2u);
  // A line of 3.5 moved 3 units in, so deletion must take 3 out: 6 - 3 = 3. Taking 3.5 would not
  // restore the earlier stock.
  EXPECT_EQ(stock("IT1"), 3);
  EXPECT_DOUBLE_EQ(ITM.AVGCOST, 2.00);
  EXPECT_EQ(stock("SR1"), 1);
  // The deleted purchase's unit is no longer in stock to be sold; the other one is.
  EXPECT_EQ(units_on_file(), std::vector<std::string>{"SR1/S-" + std::to_string(c.kept)});
  EXPECT_EQ(payments().size(), 1u);
  EXPECT_TRUE(read_order("Y", 7));
  EXPECT_EQ(counter(Counter::PURNO), c.counter_after);
}

// Deleting the latest purchase, 2, gives its number back. Deleting 1 leaves the counter at 2,
// because 2 is still in use.
INSTANTIATE_TEST_SUITE_P(Cases, DeletingPurchases,
                         ::testing::Values(DeleteCase{2, 1, 1}, DeleteCase{1, 2, 2}));

TEST_F(Purchases, ZeroAndANumberInUseAreRefused) {
  purchase(1, "V1");
  int beeps = 0;
  // The purchase helper leaves the counter alone, so the form proposes 1 although 1 is on file.
  // The refusal comes as soon as the number is confirmed, before the rest of the form is filled
  // in.
  run(PURTBL, {"N", ENTER, INS, ENTER,  // 1 is proposed (the counter says 0): taken
               [&] {
                 EXPECT_TRUE(on_screen("CREATES DUPLICATE KEY"));
                 beeps = screen::beep_count();
               },
               "0", ENTER,
               [&] {
                 EXPECT_GT(screen::beep_count(), beeps);
                 EXPECT_TRUE(on_screen("P U R C H A S E    B I L L   F O R M"));
               },
               "3", ENTER, [] { EXPECT_FALSE(on_screen("CREATES DUPLICATE KEY")); }, CTRL_ESC, ESC});
  // Number 3 was accepted by the form, but CTRL_ESC abandons it before anything is saved.
  EXPECT_FALSE(read_purchase(3));
  EXPECT_FALSE(read_purchase(0));
}

TEST_F(Purchases, ANumberTakenByAnotherStationMovesToTheNextCounterValue) {
  // The form proposed 1 while the file was empty, so the check on the number field passed. The
  // clash appears only at the save, which has to check again and move on to 2.
  run(PURTBL, {"N", ENTER, ENTER, ENTER, ENTER, ENTER, ENTER, "01", ENTER, "V1",
               [] {
                 // Another station saves purchase 1 first.
                 Station other([](int) {
                   if (files::PRMMST.share() != 0 || files::PURCHASE.share() != 0) return 10;
                   CLEAR(PUR);
                   PUR.PURNO = propose_number(Counter::PURNO);
                   // Adding through add_numbered moves the counter along with the record, which is
                   // why the first station is then offered 2.
                   return add_numbered(files::PURCHASE, PUR.PURNO, Counter::PURNO) == Numbered::ADDED ? 0 : 11;
                 });
                 EXPECT_EQ(other.wait(), 0);
               },
               ENTER, [] { EXPECT_EQ(at(4, 25, 6), "     2"); },  // the next number, to confirm
               ENTER, ESC, ESC});
  EXPECT_TRUE(read_purchase(1));
  ASSERT_TRUE(read_purchase(2));
  EXPECT_EQ(PUR.VNDCD.trimmed(), "V1");
  EXPECT_EQ(counter(Counter::PURNO), 2);
}

TEST_F(Purchases, AVendorWhosePurchasesArePaidHasNothingToChoose) {
  purchase(1, "V1", 50.00, 50.00);
  purchase(2, "V2", 50.00, 0);
  CLEAR(PAY);
  PAY.VNDCD = "V1";
  REQUEST = REQ_PICK;
  run(PURVNDTBL, {[] { EXPECT_TRUE(on_screen("No payment for the selected vendor is due.")); }, ENTER});
  // REQ_PICK is still set, which tells the caller that nothing was chosen. A successful pick sets
  // REQUEST to 0.
  EXPECT_EQ(REQUEST, REQ_PICK);
}

TEST_F(Purchases, TheUnpaidListShowsOnlyWhatTheVendorOwes) {
  purchase(3, "V1", 80.00, 30.00);
  purchase(4, "V1", 50.00, 50.00);
  purchase(5, "V2", 70.00, 0);
  purchase(6, "v1", 20.00, 0);
  CLEAR(PAY);
  PAY.VNDCD = "V1";
  REQUEST = REQ_PICK;
  // Purchase 3 still owes 80 - 30 = 50, purchase 4 is paid and purchase 5 is another vendor's.
  // Purchase 6 is listed too, because the vendor code is matched without regard to case.
  run(PURVNDTBL, {[] {
                    EXPECT_EQ(at(11, 27, 6), "     3");
                    EXPECT_EQ(at(11, 45, 10), "     50.00");
                    EXPECT_EQ(at(12, 27, 6), "     6");
                    EXPECT_EQ(at(13, 27, 6), "      ");
                  },
                  DOWN, ENTER});
  EXPECT_EQ(REQUEST, 0);
  // The chosen purchase is handed back in the PUR buffer.
  EXPECT_EQ(PUR.PURNO, 6);
}

}  // namespace
