#include "sales/receipts.h"

#include <algorithm>
#include <string>
#include <vector>

#include "documents/document.h"
#include "documents/print_hooks.h"
#include "files/dates.h"
#include "files/decimal.h"
#include "files/records.h"
#include "masters/customers.h"
#include "masters/doc_numbers.h"
#include "masters/form.h"
#include "masters/table.h"
#include "sales/invoices.h"
#include "shell/frame.h"
#include "shell/globals.h"

namespace tillmora {


namespace {

// Money is compared in whole cents, so that sums of doubles compare as the amounts they stand for.
long long cents(double v) { return static_cast<long long>(scaled_round(v, 2)); }

// The name of the receipt's customer (blank when the code is not on file).
Value customer_name() {
  read_or_clear(CST_KEY, CST.CD, REC.CSTCD);
  return Value(CST.NAME);
}

// ---------------------------------------------------------------------------------------------
// The invoice side of a receipt: INV:AMTPAID is always the sum of the invoice's receipts.

// Moves the amount paid of invoice `number` by `amount` (and sets its payment reference when one
// is given) under a hold, so that what other stations wrote into the invoice meanwhile (their
// receipts, the line table's amount) stays. False when the invoice is not on file or cannot be
// written; ERRORCODE() tells which.
bool move_paid(int32_t number, double amount, const std::string* reference = nullptr) {
  KeyedFile& invoices = files::INVOICE;
  INV.INVNO = number;
  if (invoices.get(INV_NOKEY) != 0) return false;
  bool same = true;
  const bool written = rewrite_header(invoices, invoices.pointer(), [&] {
    same = INV.INVNO == number;  // the position went to another invoice meanwhile
    if (!same) return;
    INV.AMTPAID += amount;
    if (reference) INV.CHQNO = *reference;
  });
  if (written && same) return true;
  const Status failed = same ? Status{ERRORCODE(), ERROR()} : Status::Error(RECORD_NOT_FOUND);
  if (invoices.held()) invoices.release();
  set_error(failed);
  return false;
}

void invoice_not_updated(int32_t number, const std::string& error, const std::string& outcome) {
  message_window({"Invoice " + std::to_string(number) + " could not be updated:", error.substr(0, 72), outcome,
                  "Press any key to continue."});
}

// A receipt's writes as one unit of work over `files`: `work` returns false on a failure, and
// sets its argument when the invoice could not take the amount. False after a failure, told once
// the unit has ended: the invoice's in a window that says `outcome`, any other file error in the
// stop message.
bool receipt_unit(UnitFiles files, const std::function<bool(bool& invoice_failed)>& work, int32_t invoice,
                  const char* outcome) {
  bool invoice_failed = false;
  std::string error;
  if (run_unit(files, [&] { return work(invoice_failed); }, error)) return true;
  if (invoice_failed)
    invoice_not_updated(invoice, error, outcome);
  else
    STOP(error);
  return false;
}

// The receipt's invoice takes `amount` into its amount paid (an invoice that is gone takes nothing
// when `gone_is_ok`); true when it did.
bool credit(int32_t invoice, double amount, bool gone_is_ok, const std::string* reference = nullptr) {
  if (cents(amount) == 0 && !reference) return true;
  return move_paid(invoice, amount, reference) || (gone_is_ok && ERRORCODE() == RECORD_NOT_FOUND);
}

// The reference a new payment leaves on its invoice: the word for cash, otherwise the cheque or
// charge reference (its first six characters), or the mode's word when there is none.
std::string payment_reference() {
  const char mode = REC.CHK_CASH[0];
  if (mode == 'C') return "CASH";
  if (REC.CHQNO.blank()) return mode == 'K' ? "CHECK" : "CREDIT";
  return REC.CHQNO.str().substr(0, 6);
}

// The invoice of the receipt, read again; false when it is gone.
bool read_invoice() {
  INV.INVNO = REC.INVNO;
  return files::INVOICE.get(INV_NOKEY) == 0;
}

// More than the invoice in the buffer still waits for (its amount less its receipts and returns)?
bool above_pending(double amount) { return cents(amount) > cents(INV.INVAMT - INV.AMTPAID - INV.AMTRET); }

// The invoice typed for the receipt's customer: found directly, or, when it is missing or another
// customer's, chosen from the customer's unpaid invoices. A pending invoice proposes its balance,
// at most `limit`, as the receipt's amount.
enum class Chosen { NONE, PAID, PENDING };
Chosen choose_invoice(double limit) {
  INV.INVNO = REC.INVNO;
  if (files::INVOICE.get(INV_NOKEY) != 0 || !(INV.CSTCD == REC.CSTCD)) {
    if (!pick(INVCSTTBL)) return Chosen::NONE;
    REC.INVNO = INV.INVNO.get();
  }
  if (cents(invoice_balance()) <= 0) return Chosen::PAID;
  REC.AMTRECD = std::min(invoice_balance(), limit);
  return Chosen::PENDING;
}

// ---------------------------------------------------------------------------------------------
// The overpayment window: the rest of a payment applied to further invoices of the customer.

RECRecord g_payment;  // the payment's first receipt: date, customer, amount, cheque number, mode
double g_unapplied = 0;
Text<30> g_over_message;
bool g_further_added = false;

void over_message(const char* text) {
  g_over_message = text;
  DISPLAY();
}

Form& overpayment_window() {
  static Form w({
      .file = &files::RECD,
      .screen = {.row = 8, .col = 13, .height = 12, .width = 56, .colour = 0x4F, .help = "RECOVPAY",
                 .items = {box(1, 1, 12, 56, DOUBLE),
                           text(2, 3, "Amount"), text(2, 11, "$"), display(2, 13, g_unapplied, pic_num(10, 2)),
                           text(2, 24, "is received over. You can press"),
                           text(3, 3, "enter in the invoice field to see the pending invoi-"),
                           text(4, 3, "ces for this customer so that the over amount can be"),
                           text(5, 3, "adjusted. If there are no pending invoices press"),
                           text(6, 3, "Ctrl_Esc to return."),
                           text(7, 25, "It is your responsibility to"),
                           text(8, 3, "take care of this over amount. We regret the system"),
                           text(9, 3, "does not keep track of this over amount in this ver."),
                           display(10, 3, g_over_message, pic_text(30)),
                           entry(11, 54),
                           text(11, 3, "Invoice No.  :"), entry(11, 18, REC.INVNO, pic_num(6), INSERT, "RECINVNO"),
                           text(11, 29, "Amount Paid :"),
                           entry(11, 43, REC.AMTRECD, pic_num(10, 2), INSERT, "RECAMTRE"),
                           entry(11, 54), pause(11, 54, " ")}},
      .checks = {{REC.INVNO, [](Form&) -> Check {
                    switch (choose_invoice(g_unapplied)) {
                      case Chosen::NONE: return select(REC.INVNO);
                      case Chosen::PAID:
                        over_message("Invoice Aleady Paid For");
                        BEEP();
                        BEEP();
                        return select(REC.INVNO);
                      case Chosen::PENDING: over_message(""); return go_on();
                    }
                    return go_on();
                  }},
                 {REC.AMTRECD, [](Form&) -> Check {
                    if (cents(REC.AMTRECD) > cents(g_unapplied) + 1) {
                      BEEP();
                      BEEP();
                      BEEP();
                      return select(REC.AMTRECD);
                    }
                    if (!read_invoice()) {
                      BEEP();
                      return select(REC.INVNO);
                    }
                    if (above_pending(REC.AMTRECD)) {
                      over_message("Bal.Entered > Amt.Pending");
                      BEEP();
                      return select(REC.AMTRECD);
                    }
                    return go_on();
                  }}},
      .write = [](Form&) -> Check {
        const int32_t invoice = REC.INVNO;
        const double amount = REC.AMTRECD;
        REC = g_payment;
        REC.INVNO = invoice;
        REC.AMTRECD = amount;
        // The further receipt, its number and its invoice's credit: one unit.
        if (!receipt_unit({files::RECD, files::PRMMST, files::INVOICE},
                          [&](bool& invoice_failed) {
                            if (add_next_numbered(files::RECD, REC.RECDNO, Counter::RECDNO) != 0) return false;
                            invoice_failed = !credit(invoice, amount, false);
                            return !invoice_failed;
                          },
                          invoice, "The receipt was not recorded."))
          return select(REC.AMTRECD);
        g_further_added = true;
        REQUEST = 0;
        return leave();
      },
  });
  return w;
}

// Further receipts of the payment whose first receipt is in the buffer, while some of it is not
// applied and the operator does not leave with Ctrl_Esc. The buffer then holds the first receipt
// again (the table shows the form's own receipt).
void apply_rest_of_payment(int32_t first_at) {
  g_payment = REC;
  double applied = REC.AMTRECD;
  for (;;) {
    g_unapplied = g_payment.CHQAMT - applied;
    if (cents(g_unapplied) <= 0) break;
    REC = g_payment;
    REC.INVNO = 0;
    REC.AMTRECD = 0.0;
    g_over_message = "";
    g_further_added = false;
    REQUEST = REQ_ADD;
    Form& w = overpayment_window();
    w.run();
    if (g_further_added)
      applied += REC.AMTRECD;
    else if (w.key() == CTRL_ESC)
      break;
  }
  files::RECD.get(first_at);
}

// ---------------------------------------------------------------------------------------------
// The receipt form.

int g_opened_with = 0;  // the request the form was opened with
Text<30> g_customer_name;

void form_message(Form& f, const char* text) {
  MESSAGE = text;
  f.show_message();
}

// Checked by the request the form was opened with: a change whose receipt another station
// deleted meanwhile (REQUEST 1 then) is still checked as a change.
bool opened_for_add() { return g_opened_with == REQ_ADD; }

Check payment_mode(Form& f) {
  const char mode = REC.CHK_CASH[0];
  if (mode == 'K' || mode == 'G') return go_on();
  if (mode != 'C') {
    BEEP();
    BEEP();
    return select(REC.CHK_CASH);
  }
  if (f.key() == ESC || f.key() == UP || f.key() == SHIFT_TAB) return go_on();  // going back
  if (opened_for_add()) {
    REC.CHQNO = "";
    DISPLAY(REC.CHQNO);
  }
  return select(REC.CSTCD);  // cash has no cheque number
}

Check receipt_customer(Form& f) {
  if (!opened_for_add()) {  // a stored receipt stays with its customer and invoice, which hold what it paid
    keep_stored(f, REC.CSTCD);
    return go_on();
  }
  CST.CD = REC.CSTCD;
  if (!lookup_or_pick(CST_KEY, CSTTBL)) return select(REC.CSTCD);
  REC.CSTCD = CST.CD;
  DISPLAY(REC.CSTCD);
  return go_on();
}

Check receipt_invoice(Form& f) {
  if (!opened_for_add()) {
    keep_stored(f, REC.INVNO);
    return go_on();
  }
  switch (choose_invoice(REC.CHQAMT)) {
    case Chosen::NONE: return select(REC.INVNO);
    case Chosen::PAID:
      DISPLAY(REC.INVNO);
      form_message(f, "Invoice Aleady Paid For");
      BEEP();
      BEEP();
      return select(REC.INVNO);
    case Chosen::PENDING: DISPLAY(); return go_on();
  }
  return go_on();
}

Check amount_paid(Form& f) {
  if (!read_invoice()) {
    if (!opened_for_add()) return go_on();  // a receipt of an invoice that is gone moves nothing
    BEEP();
    return select(REC.INVNO);
  }
  if (opened_for_add() && above_pending(REC.AMTRECD)) {
    form_message(f, "Bal.Entered > Amt.Pending");
    BEEP();
    return select(REC.AMTRECD);
  }
  if (!opened_for_add() && above_pending(REC.AMTRECD - stored_record<RECRecord>(f).AMTRECD)) {
    form_message(f, "Bal Entered > Amt Pending");
    BEEP();
    return select(REC.AMTRECD);
  }
  return go_on();
}

// The receipt, its number and its invoice's credit: one unit. A number another station took is
// moved on (that counter move is kept) and shown for the operator to confirm.
Check add_receipt(Form& f, Field resume) {
  const std::string reference = payment_reference();
  Numbered added = Numbered::FAILED;
  if (!receipt_unit({files::RECD, files::PRMMST, files::INVOICE},
                    [&](bool& invoice_failed) {
                      added = add_numbered(files::RECD, REC.RECDNO, Counter::RECDNO);
                      if (added != Numbered::ADDED) return added == Numbered::RENUMBERED;  // the move is kept
                      invoice_failed = !credit(REC.INVNO, REC.AMTRECD, false, &reference);
                      return !invoice_failed;
                    },
                    REC.INVNO, "The receipt was not recorded."))
    return select(resume);
  if (Check c = numbered_outcome(added, "", resume); c.next != Check::Next::GO_ON) return c;
  f.position = files::RECD.pointer();
  f.saved = files::RECD.snapshot();
  apply_rest_of_payment(f.position);
  REQUEST = 0;
  return leave();
}

// A receipt that another station deleted while it was being changed is added back; that
// station's delete took its old amount off the invoice.
Check add_back_receipt(Form& f, Field resume) {
  if (!receipt_unit({files::RECD, files::INVOICE},
                    [](bool& invoice_failed) {
                      if (files::RECD.add() != 0) return false;
                      invoice_failed = !credit(REC.INVNO, REC.AMTRECD, false);
                      return !invoice_failed;
                    },
                    REC.INVNO, "The receipt was not recorded."))
    return select(resume);
  f.position = files::RECD.pointer();
  f.saved = files::RECD.snapshot();
  REQUEST = 0;
  return leave();
}

// The receipt is held (re-read and compared): it and the invoice's difference are one unit (an
// invoice that is gone takes nothing).
Check change_receipt(Form& f, Field resume) {
  KeyedFile& receipts = files::RECD;
  const double difference = REC.AMTRECD - stored_record<RECRecord>(f).AMTRECD;
  if (!receipt_unit({files::RECD, files::INVOICE},
                    [&](bool& invoice_failed) {
                      invoice_failed = !credit(REC.INVNO, difference, true);
                      return !invoice_failed && receipts.put() == 0;
                    },
                    REC.INVNO, "The receipt was not changed.")) {
    if (receipts.held()) receipts.release();
    return select(resume);
  }
  f.saved = receipts.snapshot();
  REQUEST = 0;
  return leave();
}

// The receipt as stored now (held) is what the invoice holds of it: that amount comes off, in one
// unit with the receipt's delete and its number given back.
Check delete_receipt(Form& f) {
  KeyedFile& receipts = files::RECD;
  const Field stay = f.confirm_field();
  receipts.hold();
  if (receipts.get(f.opened_at()) != 0) {
    const std::string error = ERROR();
    if (receipts.held()) receipts.release();
    STOP(error);
    return select(stay);
  }
  const RECRecord gone = REC;
  const bool deleted = receipt_unit({files::RECD, files::INVOICE, files::PRMMST},
                                    [&](bool& invoice_failed) {
                                      invoice_failed = !credit(gone.INVNO, -gone.AMTRECD, true);
                                      if (invoice_failed || receipts.erase() != 0) return false;
                                      give_back_number(Counter::RECDNO, gone.RECDNO);
                                      return true;
                                    },
                                    gone.INVNO, "The receipt was not deleted.");
  REC = gone;
  if (!deleted) {
    if (receipts.held()) receipts.release();
    return select(stay);
  }
  REQUEST = 0;
  return leave();
}

Check save_receipt(Form& f) {
  const Field resume = f.resume_field();
  if (REQUEST == REQ_DELETE) return delete_receipt(f);
  if (g_opened_with == REQ_ADD) return add_receipt(f, resume);
  // A change: the receipt keeps its customer and invoice whatever the screen says.
  const RECRecord stored = stored_record<RECRecord>(f);
  REC.CSTCD = stored.CSTCD;
  REC.INVNO = stored.INVNO.get();
  if (REQUEST == REQ_CHANGE) {
    Check c = f.reread_and_compare();
    if (c.next != Check::Next::GO_ON) return c;
  }
  return REQUEST == REQ_CHANGE ? change_receipt(f, resume) : add_back_receipt(f, resume);
}

Form& receipt_form() {
  static Form f({
      .file = &files::RECD,
      .screen = {.row = 6, .col = 10, .height = 11, .width = 61, .colour = 0x3F, .help = "RECFRM",
                 .items = {box(1, 1, 11, 61, DOUBLE), text(2, 19, "R E C E I P T     F O R M"),
                           text(3, 15, "["), text(3, 46, "]"),
                           entry(6, 54),
                           text(4, 5, "Receipt #    :"), entry(4, 20, REC.RECDNO, pic_num(6), INSERT, "RECRECDN"),
                           text(4, 34, "Amount  :"), entry(4, 44, REC.CHQAMT, pic_num(10, 2), INSERT, "RECCKAMT"),
                           text(5, 5, "Date         :"), entry(5, 20, REC.DT, pic_date(), INSERT, "RECDT"),
                           text(6, 5, "Payment Mode :"), entry(6, 20, REC.CHK_CASH, pic_text(1), UPPER, "RECCHK_C"),
                           text(6, 24, "C - Cash  K - checK  G - charGe"),
                           text(7, 5, "Check#       :"), entry(7, 20, REC.CHQNO, pic_text(20), UPPER, "RECCHKNO"),
                           text(8, 5, "Cust.Code    :"), entry(8, 20, REC.CSTCD, pic_text(6), UPPER, "RECCSTCD"),
                           display(8, 27, g_customer_name, pic_text(30)),
                           text(9, 5, "Invoice #    :"), entry(9, 20, REC.INVNO, pic_num(6), INSERT, "RECINVNO"),
                           text(9, 31, "Amount Paid :"),
                           entry(9, 45, REC.AMTRECD, pic_num(10, 2), INSERT, "RECAMTRE"),
                           entry(9, 55), pause(9, 55, " ")}},
      .message_row = 3, .message_col = 16,
      .key_field = REC.RECDNO,
      .start_on_change = REC.RECDNO,
      .checks = {{REC.RECDNO, [](Form& f) { return f.key_test(REC_KEY, REC.RECDNO); }},
                 {REC.CHK_CASH, payment_mode},
                 {REC.CSTCD, receipt_customer},
                 {REC.INVNO, receipt_invoice},
                 {REC.AMTRECD, amount_paid}},
      .before_wait = [](Form&) {
        g_customer_name = customer_name().text;
        DISPLAY();
      },
      .write = save_receipt,
  });
  return f;
}

// ---------------------------------------------------------------------------------------------
// The unpaid invoices of the receipt's customer, in invoice-number order.

std::vector<int32_t> unpaid_invoices() {
  std::vector<int32_t> found;
  KeyedFile& invoices = files::INVOICE;
  CLEAR(INV, -1);
  INV.CSTCD = REC.CSTCD;
  invoices.buffer(0.25);
  invoices.set(INV_CSTKEY, INV_CSTKEY);
  while (invoices.next() == 0 && INV.CSTCD == REC.CSTCD)
    if (cents(invoice_balance()) > 0) found.push_back(invoices.pointer());
  invoices.free_buffer();
  return found;
}

}  // namespace

void RECTBL() {
  static KeyTable t(files::RECD, REC_KEY, {
      .screen = {.row = 1, .col = 1, .height = 20, .width = 80, .colour = 0x1B, .help = "RECTBL",
                 .items = {box(1, 1, 20, 80, DOUBLE),
                           text(2, 25, "A M O U N T     R E C E I V E D"),
                           text(4, 3, "Receipt#   Date      Customer Name                    Invoice#       Amount"),
                           box(5, 2, 1, 78), box(18, 2, 1, 78),
                           text(19, 3, "F2"), text(19, 6, "- Print Receipt"),
                           text(19, 40, "F3"), text(19, 43, "- Amount Received Details")}},
      .list_row = 6, .list_col = 2, .list_width = 78, .rows = 12, .lines = 1,
      .columns = {column(0, 3, REC.RECDNO, pic_num(6)), column(0, 13, REC.DT, pic_date()),
                  column(0, 24, customer_name, pic_text(30)),
                  column(0, 57, REC.INVNO, pic_num(6)),
                  column(0, 69, REC.AMTRECD, pic_num(10, 2, {.sign = true}))},
      .locator = Locator{},  // none: typed keys are ignored
      .form = RECFRM,
      .keys = {{F2, print_key(PrintHook::RECEIPT)},
               {F3, print_key(PrintHook::RECEIPT_DETAILS), false},
               {ALT_P, toggle_print_to_screen, false}},
  });
  t.run();
}

void RECFRM() {
  g_opened_with = REQUEST;
  if (REQUEST == REQ_ADD) {
    REC.DT = today();
    REC.RECDNO = propose_number(Counter::RECDNO);
  }
  receipt_form().run();
}

void INVCSTTBL() {
  static ListTable t(
      ListSource{.file = &files::INVOICE,
                 .build =
                     [](std::vector<ListEntry>& out) {
                       for (int32_t p : unpaid_invoices()) out.push_back(ListEntry{p, {}});
                     }},
      {
          .screen = {.row = 4, .col = 44, .height = 17, .width = 34, .colour = 0x1B, .help = "INVCSTTBL",
                     .items = {box(1, 1, 17, 34, DOUBLE), text(2, 12, "U N P A I D"), text(3, 10, "I N V O I C E S"),
                               text(4, 19, "Amount"), text(5, 3, "Invoice#   Invoice    Balance"), box(6, 2, 1, 32)}},
          .list_row = 7, .list_col = 2, .list_width = 32, .rows = 9, .lines = 1,
          .columns = {column(0, 3, INV.INVNO, pic_num(6)), column(0, 11, INV.INVAMT, pic_num(10, 2)),
                      column(0, 22, [] { return Value(invoice_balance()); }, pic_num(10, 2))},
          .locator = Locator{},
      });
  if (unpaid_invoices().empty()) {
    message_window({"No payment for the selected customer is due.", "Press any key to continue."});
    return;
  }
  t.run();
}

}  // namespace tillmora
