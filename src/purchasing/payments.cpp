#include "purchasing/payments.h"

#include <algorithm>
#include <string>

#include "documents/document.h"
#include "documents/headers.h"
#include "documents/lookups.h"
#include "files/dates.h"
#include "files/decimal.h"
#include "files/records.h"
#include "masters/doc_numbers.h"
#include "masters/form.h"
#include "masters/stock.h"
#include "masters/table.h"
#include "masters/vendors.h"
#include "purchasing/purchases.h"
#include "reports/report_format.h"
#include "shell/globals.h"

namespace tillmora {
namespace {

// One run of the payment form.
struct PaymentRun {
  double old_amount = 0;  // PAY:AMTPAID as the form opened (a change or delete corrects by it)
  bool adding = false;    // opened for a new payment: the rest of its check may be spread
  double applied = 0;     // of the check, applied so far
  int written = 0;        // payments written (the table shows the last one)
};
PaymentRun g_run;

// Adds `amount` to what the purchase numbered `purno` has been paid, under a hold, so that
// another station's payment written meanwhile stays; inside the payment's unit of work, the
// purchase stays held until the unit ends. False when there is no such purchase (or it could not
// be rewritten): ERRORCODE() tells.
bool credit_purchase(int32_t purno, double amount) {
  const std::string kept = files::PURCHASE.snapshot();
  CLEAR(PUR);
  PUR.PURNO = purno;
  if (files::PURCHASE.get(PUR_KEY) != 0) {
    const int code = ERRORCODE();
    const std::string text = ERROR();
    files::PURCHASE.restore(kept);
    set_error(Status::Error(code, text));
    return false;
  }
  return rewrite_header(files::PURCHASE, files::PURCHASE.pointer(), [&] { PUR.AMTPAID += amount; });
}

bool owed_by_vendor(const Text<6>& vendor) { return stock::same_code(PUR.VNDCD.view(), vendor.view()); }

// ---------------------------------------------------------------------------------------------
// The rest-of-check window: the part of a new check that its first payment left over, applied to
// further purchases of the same vendor, one payment each.

PAYRecord g_first;     // the first payment of the check
Text<10> g_rest_text;  // the rest of the check, as shown
int g_rest_purno = 0;
const FieldTag kRestPurchase{"purchase of the rest"};  // g_rest_purno's field (an int has no name)
double g_rest_amount = 0;
Text<10> g_rest_bill;  // the vendor's bill number of the purchase chosen

double rest_of_check() { return round_to(g_first.CHQAMT - g_run.applied, 2); }

// A purchase of the first payment's vendor, by the number in the window; false when none.
bool vendor_purchase(int32_t purno) {
  PUR.PURNO = purno;
  return purno != 0 && files::PURCHASE.get(PUR_KEY) == 0 && owed_by_vendor(g_first.VNDCD);
}

void beep_three_times() {
  BEEP();
  BEEP();
  BEEP();
}

// The payment of the window: numbered by the program itself, the next free number, and credited
// to its purchase, with its counter, as one unit of work.
Check write_rest_payment(Form&) {
  PAY = g_first;
  PAY.PURNO = g_rest_purno;
  PAY.VNDPURNO = g_rest_bill;
  PAY.AMTPAID = g_rest_amount;
  std::string failure;
  int32_t position = 0;
  const bool written = run_unit(
      {files::PAYMENT, files::PRMMST, files::PURCHASE},
      [&position] {
        if (add_next_numbered(files::PAYMENT, PAY.PAYNO, Counter::PAYNO) != 0) return false;
        position = files::PAYMENT.pointer();
        return credit_purchase(PAY.PURNO, PAY.AMTPAID);
      },
      failure);
  if (!written) {
    STOP(failure);  // nothing of the payment was written
    return select(kRestPurchase);
  }
  files::PAYMENT.get(position);
  g_run.applied += static_cast<double>(PAY.AMTPAID);
  ++g_run.written;
  REQUEST = 0;
  return leave();
}

Check rest_purchase(Form&) {
  if (!vendor_purchase(g_rest_purno)) {
    PAY.VNDCD = g_first.VNDCD;  // the pick list lists this vendor's unpaid purchases
    if (!pick(PURVNDTBL)) return select(kRestPurchase);
    g_rest_purno = PUR.PURNO;
  }
  g_rest_bill = PUR.VNDPURNO;
  g_rest_amount = std::min(purchasing::balance_due(), rest_of_check());
  DISPLAY();
  return go_on();
}

Check rest_amount(Form&) {
  // No more than the rest of the check (a cent over is let through), nor than the purchase still
  // owes.
  const double amount = round_to(g_rest_amount, 2);
  if (amount > round_to(rest_of_check() + 0.01, 2) || !vendor_purchase(g_rest_purno) ||
      amount > purchasing::balance_due()) {
    beep_three_times();
    return select(g_rest_amount);
  }
  return go_on();
}

Form& rest_window() {
  static Form f({
      .file = &files::PAYMENT,
      .screen = {.row = 7, .col = 14, .height = 13, .width = 56, .colour = 0x4F,
                 .items = {box(1, 1, 13, 56, DOUBLE),
                           text(2, 3, "Purchase payment"), text(2, 20, "$"), display(2, 22, g_rest_text, pic_text(10)),
                           text(2, 33, "is over. You can press"),
                           text(3, 3, "enter in the purchase field to see the pending invo-"),
                           text(4, 3, "ices for this vendor so that the over amount can be"),
                           text(5, 3, "adjusted. If there are no pending purchases press"),
                           text(6, 3, "Ctrl_Esc to return."),
                           text(7, 25, "It is your responsibility to"),
                           text(8, 3, "take care of this over amount. We regret the system"),
                           text(9, 3, "does not keep track of this over amount in this ver."),
                           text(11, 3, "Purchase No. :"), text(11, 29, "Amount Paid :"),
                           entry(11, 2),
                           entry(11, 18, g_rest_purno, pic_num(6), INSERT, "RECINVNO").named(kRestPurchase),
                           entry(11, 43, g_rest_amount, pic_num(10, 2), INSERT, "RECAMTRE"),
                           entry(10, 53), pause(10, 53, " ")}},
      .checks = {{kRestPurchase, rest_purchase}, {g_rest_amount, rest_amount}},
      .write = write_rest_payment,
  });
  return f;
}

// After a new payment: while some of its check is left, the window offers the vendor's other
// purchases. False when the operator left it (Ctrl_Esc): the rest stays unapplied.
bool spread_rest_of_check() {
  static const Format grouped = parse_format("N-10.2g");
  g_first = PAY;
  while (rest_of_check() > 0) {
    g_rest_text = format_number(grouped, rest_of_check());
    g_rest_purno = 0;
    g_rest_amount = 0;
    g_rest_bill = "";
    REQUEST = REQ_ADD;
    rest_window().run();
    if (REQUEST != 0) return false;
  }
  return true;
}

// ---------------------------------------------------------------------------------------------
// The payment form.

void show_vendor() {
  read_or_clear(VND_KEY, VND.CD, PAY.VNDCD);
  DISPLAY();
}

// A deleted payment takes its amount off its purchase (when the purchase still exists) and gives
// back its number, as one unit of work. False (`failure` the error text) when nothing was done.
bool delete_payment(const Form& f, std::string& failure) {
  return run_unit(
      {files::PAYMENT, files::PRMMST, files::PURCHASE},
      [&f] {
        const PAYRecord pay = PAY;
        if (files::PAYMENT.get(f.opened_at()) != 0 || files::PAYMENT.erase() != 0) return false;
        PAY = pay;
        if (!credit_purchase(pay.PURNO, -g_run.old_amount) && ERRORCODE() != RECORD_NOT_FOUND) return false;
        give_back_number(Counter::PAYNO, pay.PAYNO);
        return true;
      },
      failure);
}

// Inside the payment's unit: a new payment is credited to its purchase, which must exist; a
// changed one corrects it by the difference, when it still exists. 0 or the file code.
int apply_to_purchase() {
  if (REQUEST == REQ_ADD) return credit_purchase(PAY.PURNO, PAY.AMTPAID) ? 0 : ERRORCODE();
  if (credit_purchase(PAY.PURNO, PAY.AMTPAID - g_run.old_amount) || ERRORCODE() == RECORD_NOT_FOUND) return 0;
  return ERRORCODE();
}

Check save_payment(Form& f) {
  KeyedFile& payments = files::PAYMENT;
  if (REQUEST == REQ_DELETE) {
    if (std::string failure; !delete_payment(f, failure)) {
      STOP(failure);
      return select(f.resume_field());
    }
    REQUEST = 0;
    return leave();
  }
  // The payment with its purchase's paid amount (and a new one with its counter) in one unit;
  // also a change whose payment another station deleted meanwhile is added anew.
  const Check written = write_header(f, PAY.PAYNO, Counter::PAYNO, apply_to_purchase, files::PURCHASE);
  if (written.next != Check::Next::GO_ON) return written;
  const bool adding = REQUEST == REQ_ADD;
  if (adding) ++g_run.written;
  payments.get(f.position);
  if (g_run.adding && adding) {
    g_run.applied = PAY.AMTPAID;
    if (!spread_rest_of_check()) {
      REQUEST = REQ_ADD;  // left from the window: the payments written so far stay
      return leave();
    }
  }
  REQUEST = 0;
  return leave();
}

// The check's amount and number are required; Ctrl_Enter passes over the field's own rule, and a
// number field reads blank as 0.
Check required(bool given, Field field) {
  if (given) return go_on();
  BEEP();
  return select(field);
}

Check payment_vendor(Form&) {
  const Check c = lookups::vendor(PAY.VNDCD);
  // The purchase of a stored payment is not chosen again.
  return c.next != Check::Next::GO_ON || REQUEST == REQ_ADD ? c : select(PAY.AMTPAID);
}

Check payment_purchase(Form& f) {
  if (REQUEST != REQ_ADD) {
    keep_stored(f, PAY.PURNO);  // a stored payment stays part of its purchase's paid amount
    return go_on();
  }
  PUR.PURNO = PAY.PURNO;
  const bool vendors = PAY.PURNO != 0 && files::PURCHASE.get(PUR_KEY) == 0 && owed_by_vendor(PAY.VNDCD);
  if (!vendors) {
    if (!pick(PURVNDTBL)) return select(PAY.PURNO);
    PAY.PURNO = PUR.PURNO.get();
    PAY.AMTPAID = purchasing::balance_due();
    PAY.VNDPURNO = PUR.VNDPURNO;
  }
  if (round_to(PUR.AMTPAID, 2) >= round_to(PUR.PURAMT, 2)) {
    MESSAGE = "Purch. Bill Already Paid For";
    f.show_message();
    BEEP();
  }
  if (PAY.AMTPAID > PAY.CHQAMT) PAY.AMTPAID = static_cast<double>(PAY.CHQAMT);
  DISPLAY();
  return go_on();
}

Check payment_amount(Form& f) {
  // Never more than the check, nor than the purchase still owes.
  if (round_to(PAY.AMTPAID, 2) > round_to(PAY.CHQAMT, 2)) {
    PAY.AMTPAID = static_cast<double>(PAY.CHQAMT);
    DISPLAY(PAY.AMTPAID);
    BEEP();
    return select(PAY.AMTPAID);
  }
  PUR.PURNO = PAY.PURNO;
  if (files::PURCHASE.get(PUR_KEY) != 0) {
    if (REQUEST != REQ_ADD) return go_on();  // its purchase is gone
    BEEP();
    return select(PAY.PURNO);
  }
  const double others = PUR.AMTPAID - (REQUEST == REQ_ADD ? 0.0 : g_run.old_amount);
  if (round_to(others + PAY.AMTPAID, 2) > round_to(PUR.PURAMT, 2)) {
    MESSAGE = "Amt.Paid > Amt.Pending";
    f.show_message();
    BEEP();
    DISPLAY();
    return select(PAY.AMTPAID);
  }
  return go_on();
}

Form& payment_form() {
  static Form f({
      .file = &files::PAYMENT,
      .screen = {.row = 8, .col = 12, .height = 11, .width = 58, .colour = 0x3F,
                 .items = {box(1, 1, 11, 58, DOUBLE),
                           text(2, 17, "P A Y M E N T     F O R M"),
                           entry(6, 54),
                           text(5, 4, "Payment #   :"), entry(5, 17, PAY.PAYNO, pic_num(6), INSERT, "PAYPAYNO"),
                           text(5, 33, "Check Amount:"), entry(5, 46, PAY.CHQAMT, pic_num(10, 2), REQUIRED | INSERT, "PAYCHQAM"),
                           text(6, 4, "Date        :"), entry(6, 17, PAY.DT, pic_date(), INSERT, "PAYDT"),
                           text(6, 33, "Check#      :"), entry(6, 46, PAY.CHQNO, pic_text(6), REQUIRED, "PAYCHQNO"),
                           text(7, 4, "Vendor Code :"), entry(7, 17, PAY.VNDCD, pic_text(6), UPPER, "PAYVNDCD"),
                           display(7, 24, VND.CONM, pic_text(30)),
                           text(8, 4, "Purchase #  :"), entry(8, 17, PAY.PURNO, pic_num(6), INSERT, "PAYPURNO"),
                           text(8, 33, "Amount Paid:"), entry(8, 45, PAY.AMTPAID, pic_num(10, 2), INSERT, "PAYAMTPD"),
                           text(9, 4, "Vendor Bill#:"), entry(9, 17, PAY.VNDPURNO, pic_text(10), 0, "PAYVNDNO"),
                           entry(8, 27), pause(8, 27, " ")}},
      .message_row = 3, .message_col = 15,
      .key_field = PAY.PAYNO,
      .start_on_change = PAY.PAYNO,
      .checks = {{PAY.PAYNO, [](Form& f) { return f.key_test(PAY_KEY, PAY.PAYNO); }},
                 {PAY.CHQAMT, [](Form&) { return required(round_to(PAY.CHQAMT, 2) != 0, PAY.CHQAMT); }},
                 {PAY.CHQNO, [](Form&) { return required(!PAY.CHQNO.blank(), PAY.CHQNO); }},
                 {PAY.VNDCD, payment_vendor},
                 {PAY.PURNO, payment_purchase},
                 {PAY.AMTPAID, payment_amount}},
      .before_wait = [](Form&) { show_vendor(); },
      .write = save_payment,
  });
  return f;
}

// The payments table keeps its page on the last payment written by a new check, whatever the
// form returned: one check may write several payments, and the operator may leave the rest of
// it unapplied.
class PaymentTable : public KeyTable {
 public:
  using KeyTable::KeyTable;
  void show_written() { written(REQ_ADD); }

 protected:
  // The first payments of an empty file come from the form the table opens by itself.
  void first_added(bool added) override {
    if (g_run.written > 0)
      show_written();
    else
      KeyTable::first_added(added);
  }
};

}  // namespace

void PAYFRM() {
  g_run = {.old_amount = PAY.AMTPAID, .adding = REQUEST == REQ_ADD};
  if (REQUEST == REQ_ADD) {
    PAY.DT = today();
    PAY.PAYNO = propose_number(Counter::PAYNO);
  }
  payment_form().run();
}

void PAYTBL() {
  static PaymentTable* table = nullptr;
  static PaymentTable t(files::PAYMENT, PAY_KEY, {
      .screen = {.row = 4, .col = 1, .height = 20, .width = 80, .colour = 0x1B, .help = "PAYTBL",
                 .items = {text(2, 29, "A M O U N T      P A I D"),
                           text(4, 3, "Payment #      Date     Vendor Name                    Vendor Bill#   Amount"),
                           text(5, 2, std::string(79, '-'))}},
      .list_row = 6, .list_col = 3, .list_width = 78, .rows = 13, .lines = 1,
      .columns = {column(0, 3, PAY.PAYNO, pic_num(6)), column(0, 16, PAY.DT, pic_date()),
                  column(0, 27, [] { return Value(lookups::vendor_company(PAY.VNDCD)); }, pic_text(30)),
                  column(0, 59, PAY.VNDPURNO, pic_text(10)),
                  column(0, 71, PAY.AMTPAID, pic_num(10, 2, {.sign = true}))},
      .locator = Locator{},  // none: typed keys are ignored
      .form = PAYFRM,
      .keys = {{INS,
                [] {
                  CLEAR(PAY);
                  REQUEST = REQ_ADD;
                  PAYFRM();
                  if (g_run.written > 0) table->show_written();
                },
                false}},
  });
  table = &t;
  t.run();
}

}  // namespace tillmora
