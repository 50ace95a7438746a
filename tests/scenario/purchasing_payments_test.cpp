// Vendor payments as the operator records them: a check applied to a purchase, its rest spread
// over further purchases of the vendor, the amounts refused, changing and deleting a payment.
#include <gtest/gtest.h>

#include "purchasing/payments.h"
#include "purchasing_fixture.h"
#include "support/station.h"

using namespace tillmora;
using namespace tillmora::testing;

namespace {

// The tests start from two purchases of vendor V1 and one of V2, enter or change payments through
// the payment table, and then compare three things that must agree: the payment records, the
// amount paid kept on each purchase, and the payment counter. Keys and checks alternate in one
// script, so a lambda sees the state after the keys before it. Two tests seed an existing payment
// by hand and must set all three themselves. One of them lets a second station change the files in
// the middle of an edit.
class Payments : public PurchasingTest {
 protected:
  void SetUp() override {
    // The base set-up comes first, because purchase writes to the files.
    PurchasingTest::SetUp();
    purchase(12, "V1", 300.00);
    purchase(15, "V1", 150.00);
    purchase(20, "V2", 100.00);
  }
  static double paid(int purno) {
    // A function that returns a value cannot use ASSERT, so a failed read is recorded and the test
    // goes on with whatever PUR holds.
    EXPECT_TRUE(read_purchase(purno));
    return PUR.AMTPAID;
  }
};

// The keys of a new payment up to its purchase: number as proposed, the check amount, today,
// check number C100, vendor V1.
#define CHECK_OF(amount) ENTER, amount, ENTER, ENTER, "C100", ENTER, "V1", ENTER

TEST_F(Payments, ACheckIsSpreadOverTwoPurchasesAndItsRestLeftUnapplied) {
  // The check runs down as 500 - 300 = 200, then 200 - 150 = 50. Each proposed amount is the
  // smaller of the purchase's balance and what is left of the check.
  run(PAYTBL, {CHECK_OF("500"), ENTER,  // no purchase typed: the vendor's unpaid purchases
               [] {
                 EXPECT_TRUE(on_screen("U N P A I D"));
                 EXPECT_EQ(at(11, 27, 6), "    12");
                 EXPECT_EQ(at(12, 27, 6), "    15");
                 EXPECT_EQ(at(13, 27, 6), "      ");  // purchase 20 is another vendor's
               },
               ENTER, [] { EXPECT_EQ(at(15, 56, 6), "300.00"); },  // its balance, within the check
               ENTER, ENTER,
               [] {
                 EXPECT_TRUE(on_screen("Purchase payment"));
                 EXPECT_EQ(at(8, 35, 10), "    200.00");
               },
               ENTER, [] { EXPECT_EQ(at(11, 27, 6), "    15"); },  // 12 is paid now
               ENTER, [] { EXPECT_EQ(at(17, 56, 6), "150.00"); }, ENTER,
               [] { EXPECT_EQ(at(8, 35, 10), "     50.00"); }, CTRL_ESC,
               [] {
                 EXPECT_EQ(at(9, 3, 6), "     1");
                 EXPECT_EQ(at(9, 71, 10), "    300.00");
                 EXPECT_EQ(at(10, 3, 6), "     2");
                 EXPECT_EQ(at(10, 27, 13), "Vendor One Co");
                 EXPECT_EQ(at(10, 59, 7), "BILL-15");
               },
               ESC});
  const auto p = payments();
  ASSERT_EQ(p.size(), 2u);
  EXPECT_EQ(p[0].PURNO, 12);
  EXPECT_DOUBLE_EQ(p[0].AMTPAID, 300.00);
  EXPECT_EQ(p[0].VNDPURNO.trimmed(), "BILL-12");
  EXPECT_EQ(p[1].PAYNO, 2);
  EXPECT_EQ(p[1].PURNO, 15);
  EXPECT_DOUBLE_EQ(p[1].AMTPAID, 150.00);
  for (const PAYRecord& r : p) {  // one check
    // Both records carry the full 500.00 of the check, while the amounts applied add up to 450.00.
    // The 50.00 left over gets no record of its own.
    EXPECT_DOUBLE_EQ(r.CHQAMT, 500.00);
    EXPECT_EQ(r.CHQNO.trimmed(), "C100");
    EXPECT_EQ(r.DT, today());
    EXPECT_EQ(r.VNDCD.trimmed(), "V1");
  }
  EXPECT_DOUBLE_EQ(paid(12), 300.00);
  EXPECT_DOUBLE_EQ(paid(15), 150.00);
  EXPECT_DOUBLE_EQ(paid(20), 0.00);
  EXPECT_EQ(counter(Counter::PAYNO), 2);
}

TEST_F(Payments, ACheckSmallerThanTheBalanceIsUsedUpAtOnce) {
  // The purchase owes 300.00 but the check is 100.00, so the smaller amount is proposed. Nothing
  // remains, and the form must close without asking for another purchase.
  run(PAYTBL, {CHECK_OF("100"), ENTER, ENTER, [] { EXPECT_EQ(at(15, 56, 6), "100.00"); }, ENTER, ENTER,
               [] {
                 EXPECT_FALSE(on_screen("Purchase payment"));  // no rest: no window
                 EXPECT_TRUE(on_screen("A M O U N T      P A I D"));
               },
               ESC});
  EXPECT_DOUBLE_EQ(paid(12), 100.00);
  EXPECT_EQ(payments().size(), 1u);
}

TEST_F(Payments, TheRestWindowLetsACentOverThroughButNoMore) {
  int beeps = 0;
  // After 300.00 of the 350.00 check, 50.00 remains. The window refuses 50.02 with three beeps and
  // takes 50.01, one cent over. The lambdas capture beeps by reference because its value is set
  // while the script is running.
  run(PAYTBL, {CHECK_OF("350"), ENTER, ENTER, ENTER, ENTER,  // 300.00 to purchase 12
               "15", ENTER, [] { EXPECT_EQ(at(17, 56, 5), "50.00"); }, [&] { beeps = screen::beep_count(); },
               "50.02", ENTER, [&] { EXPECT_EQ(screen::beep_count(), beeps + 3); }, "50.01", ENTER,
               [] { EXPECT_FALSE(on_screen("Purchase payment")); }, ESC});
  const auto p = payments();
  ASSERT_EQ(p.size(), 2u);
  EXPECT_DOUBLE_EQ(p[1].AMTPAID, 50.01);
  EXPECT_DOUBLE_EQ(paid(15), 50.01);
}

TEST_F(Payments, APurchaseOfAnotherVendorOpensThisVendorsUnpaidPurchases) {
  // Purchase 20 exists but belongs to V2, so typing its number under V1 is treated as no valid
  // choice and V1's list opens.
  run(PAYTBL, {CHECK_OF("100"), "20", ENTER,
               [] {
                 EXPECT_TRUE(on_screen("U N P A I D"));
                 EXPECT_EQ(at(11, 27, 6), "    12");
               },
               ESC,  // nothing chosen: the cursor stays on the purchase
               [] { EXPECT_FALSE(on_screen("U N P A I D")); }, CTRL_ESC});
  EXPECT_TRUE(payments().empty());
  EXPECT_DOUBLE_EQ(paid(20), 0.00);
}

TEST_F(Payments, MoreThanThePurchaseOwesIsRefused) {
  // The 500 check would cover 150.01, so the refusal can come only from the balance of 150.00,
  // exceeded by one cent.
  run(PAYTBL, {CHECK_OF("500"), "15", ENTER, "150.01", ENTER,
               [] { EXPECT_TRUE(on_screen("Amt.Paid > Amt.Pending")); }, CTRL_ESC});
  EXPECT_TRUE(payments().empty());
  EXPECT_DOUBLE_EQ(paid(15), 0.00);
}

TEST_F(Payments, MoreThanTheCheckIsRefused) {
  int beeps = 0;
  // Here the purchase owes 300.00, so 120 breaks only the limit of the check. The field is set
  // back to 100.00, and ENTER then accepts that amount.
  run(PAYTBL, {CHECK_OF("100"), "12", ENTER, [&] { beeps = screen::beep_count(); }, "120", ENTER,
               [&] {
                 EXPECT_GT(screen::beep_count(), beeps);
                 EXPECT_EQ(at(15, 56, 6), "100.00");  // the check, in its place
               },
               ENTER, ENTER, ESC});
  ASSERT_EQ(payments().size(), 1u);
  EXPECT_DOUBLE_EQ(paid(12), 100.00);
}

TEST_F(Payments, ChangingAndDeletingAPaymentCorrectItsPurchase) {
  ASSERT_TRUE(read_purchase(12));
  // The purchase and the payment are seeded by hand, so their paid amounts must match. The form
  // corrects the purchase by differences and would otherwise end on a wrong figure.
  PUR.AMTPAID = 100.00;
  ASSERT_EQ(files::PURCHASE.put(), 0);
  CLEAR(PAY);
  PAY.PAYNO = 1;
  PAY.VNDCD = "V1";
  PAY.CHQAMT = 100.00;
  PAY.CHQNO = "C100";
  PAY.PURNO = 12;
  PAY.AMTPAID = 100.00;
  ASSERT_EQ(files::PAYMENT.add(), 0);
  ASSERT_TRUE(store_counter(Counter::PAYNO, 1));
  // Changing 100 to 80 takes the difference of 20 off the purchase, leaving 80. Deleting the
  // payment takes off the remaining 80, and as it was the latest number the counter goes back to
  // 0.
  run(PAYTBL, {ENTER, [] { EXPECT_TRUE(on_screen("Record will be Changed")); }, ENTER, ENTER, ENTER, ENTER,
               ENTER,  // the vendor: the cursor goes on to the amount
               "80", ENTER, ENTER, [] { EXPECT_DOUBLE_EQ(paid(12), 80.00); },
               DEL, ENTER,  // the file is empty: the form opens to add one
               CTRL_ESC});
  EXPECT_TRUE(payments().empty());
  EXPECT_DOUBLE_EQ(paid(12), 0.00);
  EXPECT_EQ(counter(Counter::PAYNO), 0);
}

TEST_F(Payments, APaymentDeletedByAnotherStationDuringAChangeIsAddedAgainWithItsWholeAmount) {
  ASSERT_TRUE(read_purchase(12));
  PUR.AMTPAID = 100.00;
  ASSERT_EQ(files::PURCHASE.put(), 0);
  CLEAR(PAY);
  PAY.PAYNO = 1;
  PAY.VNDCD = "V1";
  PAY.CHQAMT = 100.00;
  PAY.CHQNO = "C100";
  PAY.PURNO = 12;
  PAY.AMTPAID = 100.00;
  ASSERT_EQ(files::PAYMENT.add(), 0);
  ASSERT_TRUE(store_counter(Counter::PAYNO, 1));
  // The other station runs after "80" is typed but before the form is saved, so the save finds its
  // payment gone. The purchase then stands at 0, and the whole 80 must be added. Applying just the
  // change, 80 - 100, would leave it at -20.
  run(PAYTBL, {ENTER, ENTER, ENTER, ENTER, ENTER, ENTER, "80",
               [] {
                 // Another station deletes the payment, taking its amount off the purchase.
                 Station other([](int) {
                   // The station opens the files for itself. Each step returns a different code,
                   // so a failed wait tells which step went wrong.
                   if (files::PAYMENT.share() != 0 || files::PURCHASE.share() != 0) return 10;
                   if (files::PAYMENT.get(1) != 0 || files::PAYMENT.erase() != 0) return 11;
                   PUR.PURNO = 12;
                   if (files::PURCHASE.get(PUR_KEY) != 0) return 12;
                   PUR.AMTPAID = 0.0;
                   return files::PURCHASE.put() == 0 ? 0 : 13;
                 });
                 EXPECT_EQ(other.wait(), 0);
               },
               ENTER, ENTER, ESC});
  ASSERT_EQ(payments().size(), 1u);
  EXPECT_DOUBLE_EQ(payments()[0].AMTPAID, 80.00);
  EXPECT_DOUBLE_EQ(paid(12), 80.00);
}

}  // namespace
