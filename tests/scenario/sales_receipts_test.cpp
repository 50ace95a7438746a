// Customer receipts as the operator records them: payments cut across invoices, the overpayment
// window, the invoice's amount paid following every receipt, the counter, the unpaid-invoice pick
// list and the deposit.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>
#include <vector>

#include "documents/print_hooks.h"
#include "files/dates.h"
#include "files/unit.h"
#include "masters/doc_numbers.h"
#include "masters_fixture.h"
#include "sales/invoices.h"
#include "sales/receipts.h"
#include "screen/help.h"
#include "support/form_stations.h"
#include "support/help_topics.h"
#include "support/station.h"

using namespace tillmora;
using namespace tillmora::testing;

namespace {

// Screen positions of the receipt form (its window stands at row 6, column 10).
constexpr int kNumberRow = 9, kNumberCol = 29;
// Rows and columns are absolute screen positions, in the form that at(), field() and cursor_at()
// take them, so moving the form's window means changing these numbers as well.
constexpr int kInvoiceRow = 14, kInvoiceCol = 29;
constexpr int kPaidRow = 14, kPaidCol = 54;  // the amount paid, on the invoice's row
// The overpayment window (row 8, column 13).
constexpr int kOverRow = 18, kOverInvoiceCol = 30, kOverAmountCol = 55;

// The helpers work through the global record buffers (CST, INV, REC, PRM), so each call overwrites
// what its buffer held. Tests put invoices on file first, since recorded() reads the invoice it
// pays.
class Receipts : public ProcedureTest {
 protected:
  void SetUp() override {
    ProcedureTest::SetUp();
    open_company();
    customer("C1", "First Customer");
    customer("C2", "Second Customer");
  }
  static void customer(const char* cd, const char* name) {
    CLEAR(CST);
    CST.CD = cd;
    CST.NAME = name;
    ASSERT_EQ(files::CSTMST.add(), 0);
  }
  // The paid amount goes straight into INV.AMTPAID and no receipt is written for it. A test can
  // therefore start from a part-paid invoice while receipts() is still empty.
  static void invoice(int no, const char* cst, double amount, double paid = 0, double deposit = 0) {
    CLEAR(INV);
    INV.INVNO = no;
    INV.CSTCD = cst;
    INV.INVAMT = amount;
    INV.AMTPAID = paid;
    INV.DEPOSIT = deposit;
    ASSERT_EQ(files::INVOICE.add(), 0);
  }
  // A receipt on file, with its invoice's amount paid and the counter as receipt entry leaves them.
  static void recorded(int no, int inv, double amount, const char* mode = "K", const char* cheque = "77") {
    CLEAR(REC);
    REC.RECDNO = no;
    REC.DT = today();
    REC.CSTCD = "C1";
    // Both amounts are the same here because the whole payment went to one invoice. When the form
    // splits a payment, CHQAMT stays the whole payment and AMTRECD is the part this invoice got.
    REC.CHQAMT = amount;
    REC.AMTRECD = amount;
    REC.INVNO = inv;
    REC.CHK_CASH = mode;
    REC.CHQNO = cheque;
    ASSERT_EQ(files::RECD.add(), 0);
    // INVNO is the key for the get, which loads the stored invoice, so the amount adds to earlier
    // payments: receipts of 30 and 20 leave AMTPAID at 50. Without the read, put() would have no
    // current record to rewrite.
    INV.INVNO = inv;
    ASSERT_EQ(files::INVOICE.get(INV_NOKEY), 0);
    INV.AMTPAID += amount;
    ASSERT_EQ(files::INVOICE.put(), 0);
    // The counter is set to this number, not raised by one, so receipts must be recorded in
    // ascending order for it to end at the highest.
    ASSERT_TRUE(store_counter(Counter::RECDNO, no));
  }
  // Reads the invoice afresh from the file and returns a copy, replacing whatever INV held. The
  // check is an EXPECT because gtest's ASSERT macros return without a value and do not compile in
  // a function that returns one.
  static INVRecord invoice_of(int no) {
    INV.INVNO = no;
    EXPECT_EQ(files::INVOICE.get(INV_NOKEY), 0) << "invoice " << no;
    return INV;
  }
  static int32_t counter() {
    EXPECT_EQ(files::PRMMST.get(1), 0);
    return PRM.RECDNO;
  }
  // The receipt form opened to add, as Ins in the table opens it.
  void new_receipt(std::initializer_list<Step> keys) {
    // RECFRM takes its record from REC and its mode from REQUEST, so both are set before it runs.
    // Tests then read REQUEST, where 0 means that the receipt was saved.
    CLEAR(REC);
    REQUEST = REQ_ADD;
    run(RECFRM, keys);
  }
  // The text of a field, without the blanks around it (the field being edited shows its value
  // from its first column).
  static std::string field(int r, int c, int n) {
    std::string t = at(r, c, n);
    // On an all-blank text find_first_not_of gives npos, so this erases everything. In the next
    // line npos + 1 wraps to 0, and erase(0) is valid on the empty string, so the result is "".
    t.erase(0, t.find_first_not_of(' '));
    t.erase(t.find_last_not_of(' ') + 1);
    return t;
  }
  static void cursor_at(int row, int col) {
    EXPECT_EQ(screen::cursor().row, row);
    EXPECT_EQ(screen::cursor().col, col);
  }
};

// A new receipt's keys up to the invoice number: the proposed number and date, the payment
// `amount`, mode K with `cheque`, the customer.
#define CHEQUE(amount, cheque, customer) ENTER, amount, ENTER, ENTER, "K", ENTER, cheque, ENTER, customer, ENTER

TEST_F(Receipts, TheTableListsReceiptsWithTheirCustomerAndRunsItsKeys) {
  invoice(7, "C1", 100);
  recorded(1, 7, 12.50);
  int printed = 0, reports = 0;
  // The hook copies the number out of REC, which shows that F2 loads the highlighted receipt into
  // the buffer before it prints.
  set_print_hook(PrintHook::RECEIPT, [&] { printed = REC.RECDNO; });
  set_print_hook(PrintHook::RECEIPT_DETAILS, [&] { ++reports; });
  // Starts at Y so that the N expected at the end can only come from the keys of this run.
  PRINTTOSCREEN = "Y";
  run(RECTBL, {[] {
                 EXPECT_EQ(at(2, 25, 31), "A M O U N T     R E C E I V E D");
                 EXPECT_EQ(at(4, 3, 8), "Receipt#");
                 EXPECT_EQ(at(6, 3, 6), "     1");
                 EXPECT_EQ(at(6, 13, 8), format_mmddyy(today()));
                 EXPECT_EQ(at(6, 24, 14), "First Customer");
                 EXPECT_EQ(at(6, 57, 6), "     7");
                 EXPECT_EQ(at(6, 69, 10), "     12.50");
                 EXPECT_EQ(at(19, 3, 18), "F2 - Print Receipt");
                 EXPECT_TRUE(on_screen("F3 - Amount Received Details"));
               },
               F2, F3, ALT_P, "9", ESC});
  // Both hooks hold references to locals of this test, so they are taken off before the test
  // returns; left in place, a later print would write to variables that no longer exist.
  set_print_hook(PrintHook::RECEIPT, nullptr);
  set_print_hook(PrintHook::RECEIPT_DETAILS, nullptr);
  EXPECT_EQ(printed, 1);
  EXPECT_EQ(reports, 1);
  EXPECT_EQ(PRINTTOSCREEN.str(), "N");
}

TEST_F(Receipts, AnEmptyFileOpensTheFormWithTheNextNumberAndToday) {
  // With the counter at 41 the form proposes 42. Leaving with Ctrl_Esc must keep 41, because the
  // number is only proposed when the form opens and is not taken until the receipt is saved.
  ASSERT_TRUE(store_counter(Counter::RECDNO, 41));
  run(RECTBL, {[] {
                 EXPECT_TRUE(on_screen("R E C E I P T     F O R M"));
                 EXPECT_EQ(field(9, kNumberCol, 6), "42");
                 EXPECT_EQ(at(10, 29, 8), format_mmddyy(today()));
                 EXPECT_EQ(at(8, 25, 30).find("Record will be Added") != std::string::npos, true);
               },
               CTRL_ESC});
  EXPECT_TRUE(receipts().empty());
  EXPECT_EQ(counter(), 41);
}

TEST_F(Receipts, APaymentLargerThanTheInvoiceGoesOnToTheNextInvoice) {
  // Of the 150 paid, invoice 1 takes its full 100. The window then offers invoice 2 the smaller of
  // the remaining 50 and the 80 it waits for, which is 50.
  invoice(1, "C1", 100);
  invoice(2, "C1", 80);
  run(RECTBL, {CHEQUE("150", "1234", "C1"), "1", ENTER,
               [] { EXPECT_EQ(field(kInvoiceRow, kPaidCol, 10), "100.00"); }, ENTER,
               [] {
                 EXPECT_TRUE(on_screen("Amount  $      50.00 is received over. You can press"));
                 EXPECT_TRUE(on_screen("does not keep track of this over amount in this ver."));
                 cursor_at(kOverRow, kOverInvoiceCol);
               },
               "2", ENTER, [] { EXPECT_EQ(field(kOverRow, kOverAmountCol, 10), "50.00"); }, ENTER,
               [] {
                 EXPECT_FALSE(on_screen("is received over"));
                 EXPECT_EQ(at(6, 3, 6), "     1");  // back in the table, both receipts listed
                 EXPECT_EQ(at(7, 3, 6), "     2");
               },
               ESC});
  const auto r = receipts();
  ASSERT_EQ(r.size(), 2u);
  for (const RECRecord& rec : r) {
    // Each of the two receipts carries the whole payment of 150 and the same cheque number. Only
    // AMTRECD differs, and the two parts add up to the payment.
    EXPECT_DOUBLE_EQ(rec.CHQAMT, 150.00);
    EXPECT_EQ(rec.CHQNO.trimmed(), "1234");
    EXPECT_EQ(rec.CHK_CASH.str(), "K");
    EXPECT_EQ(rec.CSTCD.trimmed(), "C1");
    EXPECT_EQ(rec.DT, today());
  }
  EXPECT_EQ(r[0].RECDNO, 1);
  EXPECT_EQ(r[1].RECDNO, 2);
  EXPECT_EQ(r[0].INVNO, 1);
  EXPECT_EQ(r[1].INVNO, 2);
  EXPECT_DOUBLE_EQ(r[0].AMTRECD, 100.00);
  EXPECT_DOUBLE_EQ(r[1].AMTRECD, 50.00);
  EXPECT_DOUBLE_EQ(invoice_of(1).AMTPAID, 100.00);
  EXPECT_EQ(invoice_of(1).CHQNO.trimmed(), "1234");
  EXPECT_DOUBLE_EQ(invoice_of(2).AMTPAID, 50.00);
  // What is left is invoice 2's 80 less 50; invoice 1 is settled.
  EXPECT_DOUBLE_EQ(invoice_balance(), 30.00);
  EXPECT_EQ(counter(), 2);
}

TEST_F(Receipts, APaymentSmallerThanThePendingAmountIsAppliedWholeWithoutTheWindow) {
  // 100 less the 10 already paid leaves 90 pending. The payment of 60 is below that, so it is
  // proposed whole and the invoice ends at 10 + 60 = 70.
  invoice(1, "C1", 100, 10);
  new_receipt({CHEQUE("60", "88", "C1"), "1", ENTER,
               [] { EXPECT_EQ(field(kInvoiceRow, kPaidCol, 10), "60.00"); }, ENTER});
  // The script is used up exactly: no overpayment window waited for a key.
  EXPECT_EQ(REQUEST, 0);
  const auto r = receipts();
  ASSERT_EQ(r.size(), 1u);
  EXPECT_DOUBLE_EQ(r[0].AMTRECD, 60.00);
  EXPECT_DOUBLE_EQ(invoice_of(1).AMTPAID, 70.00);
}

TEST_F(Receipts, TheWindowAcceptsOneCentMoreThanTheRestAndRefusesTwo) {
  invoice(1, "C1", 100);
  invoice(2, "C1", 80);
  int beeps = 0;
  // The beeps are counted from here, after the invoice number was accepted, so the three expected
  // below belong to the refused amount alone.
  new_receipt({CHEQUE("150", "1234", "C1"), "1", ENTER, ENTER, "2", ENTER, [&] { beeps = screen::beep_count(); },
               "50.02", ENTER,
               [&] {
                 EXPECT_EQ(screen::beep_count() - beeps, 3);
                 cursor_at(kOverRow, kOverAmountCol);  // still on the amount
               },
               "50.01", ENTER});
  const auto r = receipts();
  ASSERT_EQ(r.size(), 2u);
  // The rest was 50.00, and the cent of tolerance is stored as typed: the two receipts add up to
  // 150.01 for a payment of 150.00.
  EXPECT_DOUBLE_EQ(r[1].AMTRECD, 50.01);
  EXPECT_DOUBLE_EQ(invoice_of(2).AMTPAID, 50.01);
}

TEST_F(Receipts, TheWindowRefusesMoreThanTheNextInvoiceWaitsFor) {
  invoice(1, "C1", 100);
  // Two limits apply in the window: the rest of the payment, 50, and what the invoice waits for,
  // 30. The 40 typed passes the first and fails the second.
  invoice(2, "C1", 30);
  new_receipt({CHEQUE("150", "1234", "C1"), "1", ENTER, ENTER, "2", ENTER,
               [] { EXPECT_EQ(field(kOverRow, kOverAmountCol, 10), "30.00"); }, "40", ENTER,
               [] { EXPECT_TRUE(on_screen("Bal.Entered > Amt.Pending")); }, CTRL_ESC});
  // The receipt for invoice 1 was saved before the window opened, so Ctrl_Esc drops only the
  // second part.
  EXPECT_EQ(receipts().size(), 1u);
  EXPECT_DOUBLE_EQ(invoice_of(2).AMTPAID, 0.0);
}

TEST_F(Receipts, CtrlEscInTheWindowLeavesTheRestOfThePaymentUnrecorded) {
  invoice(1, "C1", 100);
  new_receipt({CHEQUE("150", "1234", "C1"), "1", ENTER, ENTER,
               [] { EXPECT_TRUE(on_screen("Amount  $      50.00 is received over.")); }, CTRL_ESC});
  // Leaving the window is no cancellation of the form: the first receipt is on file, so the
  // request still counts as done.
  EXPECT_EQ(REQUEST, 0);
  ASSERT_EQ(receipts().size(), 1u);
  EXPECT_DOUBLE_EQ(invoice_of(1).AMTPAID, 100.00);
  EXPECT_EQ(counter(), 1);
}

TEST_F(Receipts, MoreThanThePendingAmountIsRefused) {
  invoice(1, "C1", 100, 0);
  // The 120 typed is within the payment of 200 but above the 100 pending, so the invoice's limit
  // is the one that refuses it.
  new_receipt({CHEQUE("200", "1", "C1"), "1", ENTER, "120", ENTER,
               [] {
                 EXPECT_TRUE(on_screen("Bal.Entered > Amt.Pending"));
                 cursor_at(kInvoiceRow, kPaidCol);
               },
               CTRL_ESC});
  EXPECT_TRUE(receipts().empty());
  EXPECT_DOUBLE_EQ(invoice_of(1).AMTPAID, 0.0);
}

// One deletion out of two receipts on the same invoice. Rows count from 1, and the table opens
// with row 1 highlighted, so only row 2 needs a key to reach it.
struct Deleting {
  int row;  // of the table
  int32_t counter_after;
  double paid_after;
};
class DeletingReceipts : public Receipts, public ::testing::WithParamInterface<Deleting> {};

// The receipts of 30 and 20 put the invoice at 50. Deleting number 2 leaves 30 and takes the
// counter to 1. Deleting number 1 leaves 20 and the counter at 2, since stepping back would
// propose a number that receipt 2 still holds.
TEST_P(DeletingReceipts, LowerTheInvoiceAndGiveBackOnlyTheLatestNumber) {
  invoice(1, "C1", 100);
  recorded(1, 1, 30);
  recorded(2, 1, 20);
  const Deleting d = GetParam();
  if (d.row == 2)
    run(RECTBL, {DOWN, DEL, [] { EXPECT_TRUE(on_screen("Press Enter to Delete")); }, ENTER, ESC});
  else
    run(RECTBL, {DEL, [] { EXPECT_TRUE(on_screen("Press Enter to Delete")); }, ENTER, ESC});
  const auto r = receipts();
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(r[0].RECDNO, d.row == 2 ? 1 : 2);
  EXPECT_EQ(counter(), d.counter_after);
  EXPECT_DOUBLE_EQ(invoice_of(1).AMTPAID, d.paid_after);
}
INSTANTIATE_TEST_SUITE_P(Receipts, DeletingReceipts,
                         ::testing::Values(Deleting{2, 1, 30.00},    // the latest: the counter steps back
                                           Deleting{1, 2, 20.00}));  // an older one: it stays

TEST_F(Receipts, DeleteAsksForConfirmation) {
  invoice(1, "C1", 100);
  recorded(1, 1, 30);
  const int beeps = screen::beep_count();
  // The confirmation takes the x only with a beep and keeps waiting; Ctrl_Esc then leaves it with
  // nothing deleted.
  run(RECTBL, {DEL, "x", CTRL_ESC, ESC});
  EXPECT_GT(screen::beep_count(), beeps);
  EXPECT_EQ(receipts().size(), 1u);
  EXPECT_DOUBLE_EQ(invoice_of(1).AMTPAID, 30.00);
}

// The expected paid amount is also the receipt's own amount after an accepted change, because this
// receipt is the only payment on the invoice.
struct Changing {
  const char* typed;
  bool accepted;
  double paid_after;
};
class ChangingReceipts : public Receipts, public ::testing::WithParamInterface<Changing> {};

TEST_P(ChangingReceipts, MoveTheInvoiceByTheDifference) {
  invoice(1, "C1", 100);
  recorded(1, 1, 40);
  const Changing c = GetParam();
  // Enter on the receipt: number, amount, date, mode K, cheque, customer, invoice, then the amount.
  if (c.accepted)
    run(RECTBL, {ENTER, ENTER, ENTER, ENTER, ENTER, ENTER, ENTER, ENTER, c.typed, ENTER, ESC});
  else
    run(RECTBL, {ENTER, ENTER, ENTER, ENTER, ENTER, ENTER, ENTER, ENTER, c.typed, ENTER,
                 [] { EXPECT_TRUE(on_screen("Bal Entered > Amt Pending")); }, CTRL_ESC, ESC});
  const auto r = receipts();
  ASSERT_EQ(r.size(), 1u);
  EXPECT_DOUBLE_EQ(r[0].AMTRECD, c.accepted ? c.paid_after : 40.00);
  EXPECT_DOUBLE_EQ(invoice_of(1).AMTPAID, c.paid_after);
  EXPECT_EQ(counter(), 1);
}
INSTANTIATE_TEST_SUITE_P(Receipts, ChangingReceipts,
                         ::testing::Values(Changing{"60", true, 60.00}, Changing{"100", true, 100.00},
                                           Changing{"25", true, 25.00}, Changing{"100.01", false, 40.00}));

TEST_F(Receipts, AStoredReceiptKeepsItsCustomerAndInvoice) {
  invoice(1, "C1", 100);
  invoice(2, "C1", 100);
  recorded(1, 1, 40);
  const int beeps = screen::beep_count();
  // To the customer: C2 typed; to the invoice: 2 typed; then the amount 50.
  run(RECTBL, {ENTER, ENTER, ENTER, ENTER, ENTER, ENTER, "C2", ENTER, "2", ENTER,
               [] { EXPECT_EQ(field(kInvoiceRow, kInvoiceCol, 6), "1"); }, "50", ENTER, ESC});
  // At least one beep for the customer typed and one for the invoice: both fields tie the receipt
  // to an amount already booked, so the form puts the stored values back.
  EXPECT_GE(screen::beep_count() - beeps, 2);
  const auto r = receipts();
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(r[0].CSTCD.trimmed(), "C1");
  EXPECT_EQ(r[0].INVNO, 1);
  // Only the amount was taken from the keys, so invoice 1 goes from 40 to 50 and invoice 2 is
  // untouched.
  EXPECT_DOUBLE_EQ(invoice_of(1).AMTPAID, 50.00);
  EXPECT_DOUBLE_EQ(invoice_of(2).AMTPAID, 0.0);
}

// The last member is what the invoice's CHQNO must hold afterwards, which can differ from the
// reference typed on the receipt.
struct Reference {
  const char* mode;
  const char* cheque;
  const char* invoice_reference;
};
class PaymentReferences : public Receipts, public ::testing::WithParamInterface<Reference> {};

TEST_P(PaymentReferences, AreNotedOnTheInvoice) {
  invoice(1, "C1", 100);
  const Reference p = GetParam();
  // Cash has no reference to type: after the mode the cursor goes directly to the customer, so the
  // key for the cheque field must be left out or all later keys would land one field too far.
  if (std::string(p.mode) == "C")
    new_receipt({ENTER, "50", ENTER, ENTER, "C", ENTER, [] { cursor_at(13, 29); }, "C1", ENTER, "1", ENTER, ENTER});
  else
    new_receipt({ENTER, "50", ENTER, ENTER, p.mode, ENTER, p.cheque, ENTER, "C1", ENTER, "1", ENTER, ENTER});
  // The invoice keeps the first six characters, so 123456789 becomes 123456. Without a reference
  // it gets a word for the mode: CHECK for K, CREDIT for G, CASH for C.
  EXPECT_EQ(invoice_of(1).CHQNO.trimmed(), p.invoice_reference);
  const auto r = receipts();
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(r[0].CHK_CASH.str(), p.mode);
  EXPECT_EQ(r[0].CHQNO.trimmed(), p.cheque);  // the whole reference stays on the receipt
}
INSTANTIATE_TEST_SUITE_P(Receipts, PaymentReferences,
                         ::testing::Values(Reference{"K", "", "CHECK"}, Reference{"K", "4711", "4711"},
                                           Reference{"G", "123456789", "123456"}, Reference{"G", "", "CREDIT"},
                                           Reference{"C", "", "CASH"}));

TEST_F(Receipts, AnUnknownPaymentModeBeepsTwice) {
  invoice(1, "C1", 100);
  int beeps = 0;
  new_receipt({ENTER, "50", ENTER, ENTER, [&] { beeps = screen::beep_count(); }, "X", ENTER,
               [&] {
                 // The count was taken just before the X, so both beeps come from the refused
                 // mode, and the cursor is still on that field.
                 EXPECT_EQ(screen::beep_count() - beeps, 2);
                 cursor_at(11, 29);
               },
               CTRL_ESC});
  EXPECT_TRUE(receipts().empty());
}

TEST_F(Receipts, ACustomerWithNothingDueGetsTheNoPaymentWindowAndStaysOnTheInvoice) {
  // C2's one invoice is fully paid, so nothing is due. The number 4 typed below belongs to C1 and
  // must neither be accepted nor offered.
  invoice(3, "C2", 50, 50);
  invoice(4, "C1", 50);  // another customer's unpaid invoice is not offered
  new_receipt({CHEQUE("50", "9", "C2"), "4", ENTER,
               [] {
                 EXPECT_TRUE(on_screen("No payment for the selected customer is due."));
                 EXPECT_TRUE(on_screen("Press any key to continue."));
               },
               ENTER,
               [] {
                 EXPECT_FALSE(on_screen("No payment for the selected customer is due."));
                 cursor_at(kInvoiceRow, kInvoiceCol);
               },
               CTRL_ESC});
  EXPECT_TRUE(receipts().empty());
}

TEST_F(Receipts, AnInvoicePaidInFullIsRefused) {
  invoice(3, "C2", 50, 50);
  int beeps = 0;
  // The number typed is the customer's own invoice, so the form gives a message on the field here,
  // not the window that a number of another customer leads to.
  new_receipt({CHEQUE("50", "9", "C2"), [&] { beeps = screen::beep_count(); }, "3", ENTER,
               [&] {
                 EXPECT_TRUE(on_screen("Invoice Aleady Paid For"));
                 EXPECT_EQ(screen::beep_count() - beeps, 2);
                 cursor_at(kInvoiceRow, kInvoiceCol);
               },
               CTRL_ESC});
  EXPECT_TRUE(receipts().empty());
  EXPECT_DOUBLE_EQ(invoice_of(3).AMTPAID, 50.00);
}

TEST_F(Receipts, ThePickListShowsTheCustomersUnpaidInvoicesInNumberOrder) {
  // Invoice 9 is added before 5 so that the order in the list comes from the number and not from
  // the order of entry.
  invoice(9, "C1", 40, 10);
  invoice(5, "C1", 25);
  invoice(6, "C1", 25, 25);  // paid
  invoice(7, "C2", 99);      // another customer's
  new_receipt({CHEQUE("30", "9", "C1"), ENTER,
               [] {
                 EXPECT_TRUE(on_screen("U N P A I D"));
                 EXPECT_EQ(at(10, 46, 6), "     5");
                 EXPECT_EQ(at(10, 54, 10), "     25.00");
                 EXPECT_EQ(at(10, 65, 10), "     25.00");
                 EXPECT_EQ(at(11, 46, 6), "     9");
                 EXPECT_EQ(at(11, 54, 10), "     40.00");
                 // The last column is the amount still pending: 40 less the 10 paid. Paying those
                 // 30 brings the invoice to 40 at the end.
                 EXPECT_EQ(at(11, 65, 10), "     30.00");
                 // The empty third row shows that neither the paid invoice 6 nor C2's invoice 7 is
                 // listed.
                 EXPECT_EQ(at(12, 46, 6), "      ");
               },
               DOWN, ENTER,
               [] {
                 EXPECT_EQ(field(kInvoiceRow, kInvoiceCol, 6), "9");
                 EXPECT_EQ(field(kInvoiceRow, kPaidCol, 10), "30.00");
               },
               ENTER});
  EXPECT_DOUBLE_EQ(invoice_of(9).AMTPAID, 40.00);
}

TEST_F(Receipts, LeavingThePickListKeepsTheCursorOnTheInvoice) {
  invoice(5, "C1", 25);
  new_receipt({CHEQUE("30", "9", "C1"), ENTER, [] { EXPECT_TRUE(on_screen("U N P A I D")); }, ESC,
               [] { cursor_at(kInvoiceRow, kInvoiceCol); }, CTRL_ESC});
  EXPECT_TRUE(receipts().empty());
}

// An empty message stands for a refusal that shows no text of its own; then only the beep and the
// cursor are checked.
struct NumberCase {
  const char* typed;
  const char* message;
};
class ReceiptNumbers : public Receipts, public ::testing::WithParamInterface<NumberCase> {};

TEST_P(ReceiptNumbers, AreRefused) {
  invoice(1, "C1", 100);
  // Receipt 5 also sets the counter to 5, so the form proposes a free number and it is the typed
  // one that gets refused.
  recorded(5, 1, 10);
  const NumberCase n = GetParam();
  int beeps = 0;
  new_receipt({[&] { beeps = screen::beep_count(); }, n.typed, ENTER,
               [&] {
                 EXPECT_GT(screen::beep_count(), beeps);
                 cursor_at(kNumberRow, kNumberCol);
                 if (*n.message) {
                   EXPECT_TRUE(on_screen(n.message));
                 }
               },
               CTRL_ESC});
  EXPECT_EQ(receipts().size(), 1u);
}
INSTANTIATE_TEST_SUITE_P(Receipts, ReceiptNumbers,
                         ::testing::Values(NumberCase{"0", ""}, NumberCase{"5", "CREATES DUPLICATE KEY"}));

TEST_F(Receipts, ANumberTakenByAnotherStationMovesToTheNextCounterValue) {
  invoice(1, "C1", 100);
  new_receipt({CHEQUE("40", "9", "C1"), "1", ENTER,
               [] {
                 // Runs while the form waits on the amount, with 1 already proposed. The other
                 // station takes number 1 first, so the save that follows finds it used, shows 2
                 // and needs a second confirmation.
                 Station other([](int) {
                   // Any code other than 0 fails the wait below: 10 when a file could not be
                   // opened, 11 when the receipt was not added.
                   if (files::PRMMST.share() != 0 || files::RECD.share() != 0) return 10;
                   CLEAR(REC);
                   REC.RECDNO = propose_number(Counter::RECDNO);
                   return add_numbered(files::RECD, REC.RECDNO, Counter::RECDNO) == Numbered::ADDED ? 0 : 11;
                 });
                 EXPECT_EQ(other.wait(), 0);
               },
               ENTER, [] { EXPECT_EQ(field(kNumberRow, kNumberCol, 6), "2"); }, CTRL_ENTER});
  const auto r = receipts();
  ASSERT_EQ(r.size(), 2u);
  EXPECT_EQ(r[1].RECDNO, 2);
  EXPECT_EQ(r[1].INVNO, 1);
  // The other station's receipt names no invoice, so only the 40 from this form reaches invoice 1,
  // and only once despite the repeated save.
  EXPECT_DOUBLE_EQ(invoice_of(1).AMTPAID, 40.00);
  EXPECT_EQ(counter(), 2);
}

// Another station runs the receipt form on receipt 1 with `request` and `keys`; 0 when it saved.
int other_station_form(int request, std::initializer_list<screen::Step> keys) {
  // The lambda refers to the arguments of this function, which is sound because wait() returns
  // before they go away. Its codes tell the failures apart: that of open_station(), 11 when
  // receipt 1 is missing, 12 when the form ended without saving.
  Station other([&](int) {
    if (int rc = tillmora::testing::open_station()) return rc;
    // The receipt is read into REC before the form starts, because a change or a delete works on
    // the record in the buffer.
    REC.RECDNO = 1;
    if (files::RECD.get(REC_KEY) != 0) return 11;
    REQUEST = request;
    // Drops keys that are still queued, so that RECFRM reads only the ones given here.
    screen::clear_script();
    screen::script(keys);
    RECFRM();
    return REQUEST == 0 ? 0 : 12;
  });
  return other.wait();
}

// Receipt 1's amount: the number, amount, date, mode K, cheque, customer and invoice passed.
#define TO_THE_AMOUNT ENTER, ENTER, ENTER, ENTER, ENTER, ENTER, ENTER

// The other station takes receipt and invoice from 40 to 50. The first save of 60 is refused and
// shows the 50; the second moves the invoice by 60 - 50 = 10, to 60. A difference taken from the
// 40 first read would have left it at 70.
TEST_F(Receipts, AChangeAfterAnotherStationsChangeMovesTheInvoiceFromTheStoredAmount) {
  invoice(1, "C1", 100);
  recorded(1, 1, 40);
  run(RECTBL, {ENTER, TO_THE_AMOUNT, "60",
               [] { EXPECT_EQ(other_station_form(REQ_CHANGE, {TO_THE_AMOUNT, "50", ENTER}), 0); }, ENTER,
               [] {
                 EXPECT_TRUE(on_screen("CHANGED BY ANOTHER STATION"));
                 EXPECT_EQ(field(kPaidRow, kPaidCol, 10), "50.00");  // the stored receipt shown
               },
               TO_THE_AMOUNT, "60", ENTER, ESC});
  const auto r = receipts();
  ASSERT_EQ(r.size(), 1u);
  EXPECT_DOUBLE_EQ(r[0].AMTRECD, 60.00);
  EXPECT_DOUBLE_EQ(invoice_of(1).AMTPAID, 60.00);
}

// The save finds no stored receipt to compare with, so the full 60 must go on the invoice. Adding
// only the difference from the old 40 would leave it at 20.
TEST_F(Receipts, AReceiptDeletedByAnotherStationWhileChangedIsAddedBackWithItsAmount) {
  invoice(1, "C1", 100);
  recorded(1, 1, 40);
  run(RECTBL, {ENTER, TO_THE_AMOUNT, "60", [] { EXPECT_EQ(other_station_form(REQ_DELETE, {ENTER}), 0); }, ENTER,
               ESC});
  const auto r = receipts();
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(r[0].RECDNO, 1);
  EXPECT_DOUBLE_EQ(r[0].AMTRECD, 60.00);
  EXPECT_DOUBLE_EQ(invoice_of(1).AMTPAID, 60.00);  // 40 taken off by the delete, 60 added back
}

// The invoice refuses every rewrite (as a full disk or a damaged file would): on its own
// connection, and on the station's unit-of-work connection, where the file is attached under its
// name.
void refuse_rewrites_on(sqlite3* db, const std::string& table) {
  char* err = nullptr;
  // A TEMP trigger belongs to the connection that creates it and is not stored in the database
  // file, hence one per connection. ABORT makes each UPDATE fail, while reads and inserts still
  // work.
  ASSERT_EQ(sqlite3_exec(db,
                         ("CREATE TEMP TRIGGER refuse BEFORE UPDATE ON " + table +
                          " BEGIN SELECT RAISE(ABORT, 'refused'); END;").c_str(),
                         nullptr, nullptr, &err),
            SQLITE_OK)
      << (err ? err : "");
}
void refuse_invoice_rewrites() {
  refuse_rewrites_on(files::INVOICE.db(), "main.INVOICE");
  // The unit must be open before the next line, since db() gives the unit's connection only during
  // that time.
  files::Unit unit{files::INVOICE};
  refuse_rewrites_on(files::INVOICE.db(), "INVOICE.INVOICE");
  // Committed because a rollback of the unit would take the trigger away again.
  ASSERT_EQ(unit.commit(), 0) << ERROR();
}

TEST_F(Receipts, AReceiptIsNotRecordedWhenItsInvoiceCannotTakeIt) {
  invoice(1, "C1", 100);
  // Set after the invoice is on file and before the form runs. The receipt, the counter and the
  // invoice are written together or not at all, so the counter must still be 0 afterwards.
  refuse_invoice_rewrites();
  new_receipt({CHEQUE("40", "9", "C1"), "1", ENTER, ENTER,
               [] {
                 EXPECT_TRUE(on_screen("Invoice 1 could not be updated"));
                 EXPECT_TRUE(on_screen("The receipt was not recorded."));
               },
               ENTER, CTRL_ESC});
  EXPECT_TRUE(receipts().empty());
  EXPECT_EQ(counter(), 0);
  EXPECT_DOUBLE_EQ(invoice_of(1).AMTPAID, 0.0);
}

TEST_F(Receipts, AChangeOrDeleteIsNotMadeWhenTheInvoiceCannotTakeIt) {
  invoice(1, "C1", 100);
  recorded(1, 1, 40);
  // Must come after recorded(), which itself rewrites the invoice and would fail once the rewrites
  // are refused.
  refuse_invoice_rewrites();
  run(RECTBL, {ENTER, ENTER, ENTER, ENTER, ENTER, ENTER, ENTER, ENTER, "60", ENTER,
               [] { EXPECT_TRUE(on_screen("The receipt was not changed.")); }, ENTER, CTRL_ESC, DEL, ENTER,
               [] { EXPECT_TRUE(on_screen("The receipt was not deleted.")); }, ENTER, CTRL_ESC, ESC});
  const auto r = receipts();
  ASSERT_EQ(r.size(), 1u);
  EXPECT_DOUBLE_EQ(r[0].AMTRECD, 40.00);
  EXPECT_DOUBLE_EQ(invoice_of(1).AMTPAID, 40.00);
  EXPECT_EQ(counter(), 1);
}

// ---------------------------------------------------------------------------------------------
// The deposit: its receipt is inside INV:AMTPAID, so what is pending is net of it.

class ReceiptsAndDeposits : public Receipts {
 protected:
  // Adds what the invoice form looks up beyond the customers of the base class: a salesperson, a
  // tax code and an item. The item is not serialised, so no serial number window comes between the
  // scripted keys.
  void SetUp() override {
    Receipts::SetUp();
    CLEAR(SLM);
    SLM.CD = "JS";
    SLM.NM = "Jo Seller";
    ASSERT_EQ(files::SLSMST.add(), 0);
    CLEAR(TAX);
    TAX.CD = "01";
    // 8.25 % of one IT1 at 10.00 is 0.825, which rounds to 0.83 and makes the invoice 10.83.
    TAX.TAXRATE = 8.25;
    ASSERT_EQ(files::TAXMST.add(), 0);
    CLEAR(ITM);
    ITM.CDGRP = "IT1";
    ITM.QTYBAL = 10;
    ITM.RATE = 10.00;
    ITM.SERIAL = "N";
    ASSERT_EQ(files::ITMMST.add(), 0);
  }
};

TEST_F(ReceiptsAndDeposits, AnInvoiceWithADepositMadeByTheInvoiceFormIsPendingNetOfIt) {
  // 1 of IT1: 10.00 + 0.83 tax, a deposit of 5.00, no payment at the counter.
  run(INVTBL, {ENTER, ENTER, ENTER, ENTER, ENTER, "JS", ENTER, ENTER, ENTER, "01", ENTER, "5", ENTER, "C1", ENTER,
               ENTER, ENTER, "IT1", ENTER, "1", ENTER, ENTER, ENTER, ENTER, ESC, ESC, ESC});
  ASSERT_DOUBLE_EQ(invoice_of(1).AMTPAID, 5.00);
  ASSERT_EQ(counter(), 1);  // the deposit's receipt
  // Pending is 10.83 - 5.00 = 5.83, so a payment of 20 leaves 14.17 over. Paying the 5.83 brings
  // AMTPAID to the full 10.83.
  new_receipt({CHEQUE("20", "9", "C1"), ENTER,
               [] {
                 EXPECT_EQ(at(10, 46, 6), "     1");
                 EXPECT_EQ(at(10, 54, 10), "     10.83");
                 EXPECT_EQ(at(10, 65, 10), "      5.83");
               },
               ENTER, [] { EXPECT_EQ(field(kInvoiceRow, kPaidCol, 10), "5.83"); }, ENTER,
               [] { EXPECT_TRUE(on_screen("Amount  $      14.17 is received over.")); }, CTRL_ESC});
  EXPECT_DOUBLE_EQ(invoice_of(1).AMTPAID, 10.83);
  EXPECT_DOUBLE_EQ(invoice_balance(), 0.0);
  const auto r = receipts();
  ASSERT_EQ(r.size(), 2u);
  EXPECT_EQ(r[1].RECDNO, 2);
  EXPECT_DOUBLE_EQ(r[1].AMTRECD, 5.83);
}

TEST_F(ReceiptsAndDeposits, AnInvoiceWithADepositOnRecordsIsPendingNetOfIt) {
  // The invoice starts with a DEPOSIT of 30 but nothing paid; its receipt then raises AMTPAID to
  // 30. Pending is 100 - 30 = 70. Taking DEPOSIT off as well would count it twice and give 40.
  invoice(2, "C1", 100, 0, 30);
  recorded(1, 2, 30);  // the deposit's receipt
  new_receipt({CHEQUE("100", "9", "C1"), "2", ENTER,
               [] { EXPECT_EQ(field(kInvoiceRow, kPaidCol, 10), "70.00"); }, ENTER,
               [] { EXPECT_TRUE(on_screen("Amount  $      30.00 is received over.")); }, CTRL_ESC});
  EXPECT_DOUBLE_EQ(invoice_of(2).AMTPAID, 100.00);
}

// ---------------------------------------------------------------------------------------------

class ReceiptHelp : public ::testing::TestWithParam<const char*> {};

// Runs once for each topic name listed below, without the company files that the receipt tests
// open. A new help topic of these screens is covered only when its name is added to that list.
TEST_P(ReceiptHelp, TopicsHaveTextThatFitsTheWindow) {
  tillmora::testing::expect_help_topic_fits(GetParam());
}
INSTANTIATE_TEST_SUITE_P(Screens, ReceiptHelp,
                         ::testing::Values("RECTBL", "RECFRM", "RECRECDN", "RECCKAMT", "RECDT", "RECCHK_C",
                                           "RECCHKNO", "RECCSTCD", "RECINVNO", "RECAMTRE", "INVCSTTBL",
                                           "RECOVPAY"));

}  // namespace
