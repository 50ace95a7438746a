// The lines of an invoice: the line table with the invoice's totals and the payment window, and
// the line form that moves the stock of the line's item and takes its unit's serial number.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "documents/document.h"
#include "documents/print_hooks.h"
#include "files/dates.h"
#include "files/decimal.h"
#include "files/records.h"
#include "masters/form.h"
#include "masters/items.h"
#include "masters/serials.h"
#include "masters/stock.h"
#include "masters/table.h"
#include "sales/invoices.h"
#include "shell/globals.h"

namespace tillmora {
namespace {

using invoicing::current_run;

bool serialised() { return stock::serialised(ITM.SERIAL); }

double line_amount() { return extended_amount(INI.QTY, INI.RATE, INI.DISC); }

Value item_name() {
  ITM.CDGRP = INI.ITMCDGRP;
  if (files::ITMMST.get(ITM_KEY) != 0) return Value(std::string(22, ' '));
  return Value(ITM.DESC1.str().substr(0, 22));
}

bool of_invoice() { return INI.INVNO == INV.INVNO; }

Totals invoice_totals(double subtotal) { return document_totals(subtotal, TAX.TAXRATE, INV.SHIPHAND); }

// The header's position: as this run of the invoice form stored it, else found by its number.
int32_t header_position() {
  if (current_run().header != 0) return current_run().header;
  return keeping_buffer(files::INVOICE, [] { return files::INVOICE.get(INV_NOKEY) == 0 ? files::INVOICE.pointer() : 0; });
}

// Writes the amount into the header: only that field, under a hold, so that a receipt another
// station recorded meanwhile stays. 0 or the file code.
int store_amount(const Totals& t) {
  if (round_to(t.amount, 2) == round_to(INV.INVAMT, 2)) return 0;
  const int32_t position = header_position();
  if (position == 0) return 0;  // no header to follow its lines
  if (rewrite_header(files::INVOICE, position, [&] { INV.INVAMT = t.amount; })) return 0;
  return ERRORCODE() != 0 ? ERRORCODE() : RECORD_NOT_FOUND;
}

// The totals shown under the lines. The amount each change of a line gives is written in that
// change's unit of work; the table writes it only when the lines it reads at the opening (or
// after the list was rebuilt) give another amount than the header holds.
void draw_totals(const ListTable& table) {
  static LineSubtotal subtotal(of_invoice, line_amount);
  bool read = false;
  const Totals t = invoice_totals(subtotal.of(table, &read));
  if (read && store_amount(t) != 0) STOP(ERROR());
  SHOW(11, 67, Value(t.subtotal), pic_num(10, 2, {.sign = true}));
  SHOW(12, 68, Value(t.tax), pic_num(9, 2, {.sign = true}));
  SHOW(13, 68, Value(INV.SHIPHAND), pic_num(9, 2));
  SHOW(14, 67, Value(INV.INVAMT), pic_num(10, 2, {.sign = true}));
}

// The payment taken at the counter for a new invoice: mode, cheque number and amount into the
// receipt buffer, which the invoice form then writes.
Text<28> g_payment_message;

// What the payment window proposes and accepts at most: the invoice less its deposit, never below
// zero (a deposit larger than the invoice is the operator's to refund; a negative receipt is only
// written when the operator types the sign).
double amount_due() { return std::max(0.0, static_cast<double>(INV.INVAMT) - static_cast<double>(INV.DEPOSIT)); }

Form& payment_window() {
  static Form f({
      .file = &files::RECD,
      .screen = {.height = 8, .width = 52, .colour = 0x4F, .help = "INVPAY",
                 .items = {box(1, 1, 8, 52, DOUBLE), display(2, 13, g_payment_message, pic_text(28)),
                           entry(7, 50),
                           text(3, 5, "Payment mode :"), entry(3, 20, REC.CHK_CASH, pic_text(1), UPPER, "INVPAYMD"),
                           text(3, 22, "C - Cash K - Check G - Charge"),
                           text(4, 8, "Check No. :"), entry(4, 20, REC.CHQNO, pic_text(20), UPPER, "INVPAYCK"),
                           text(5, 8, "Amt Recd  :"), entry(5, 20, REC.AMTRECD, pic_num(10, 2), INSERT, "INVPAYAM"),
                           text(7, 13, "Esc - To exit without payment"),
                           entry(7, 51), pause(7, 51, " ")}},
      .checks = {{REC.CHK_CASH,
                  [](Form&) -> Check {
                    const char mode = REC.CHK_CASH[0];
                    if (mode == 'C') {
                      REC.CHQNO = "CASH";
                      DISPLAY(REC.CHQNO);
                      return select(REC.AMTRECD);
                    }
                    if (mode == 'K' || mode == 'G') return go_on();
                    BEEP();
                    BEEP();
                    return select(REC.CHK_CASH);
                  }},
                 {REC.AMTRECD,
                  [](Form&) -> Check {
                    if (round_to(REC.AMTRECD, 2) > round_to(amount_due(), 2)) {
                      BEEP();
                      g_payment_message = "Amt is > (Inv Amt - Deposit)";
                      DISPLAY();
                      return select(REC.AMTRECD);
                    }
                    return go_on();
                  }}},
      .write = [](Form&) {
        current_run().payment_taken = true;
        return leave();
      },
  });
  return f;
}

void take_payment() {
  CLEAR(REC);
  REC.CHQNO = " ";
  REC.AMTRECD = amount_due();
  REC.CHK_CASH = " ";
  g_payment_message = "";
  const int request = REQUEST;
  REQUEST = REQ_ADD;
  payment_window().run();
  REQUEST = request;
}

}  // namespace

void INVITMTBL() {
  static ListTable* table = nullptr;
  static ListTable t(line_list(files::INVITM, INI_INVNOKEY, [] { INI.INVNO = INV.INVNO; },
                               [] { return INI.INVNO == INV.INVNO; }),
                     {
                         .screen = {.row = 1, .col = 1, .height = 15, .width = 80, .colour = 0x1B, .help = "INVITMTBL",
                                    .items = {box(1, 1, 15, 80, DOUBLE),
                                              text(2, 2, "Item Code    Item Name              Serial#         Qty   Rate Disc%  Ext.Amt"),
                                              text(3, 2, std::string(78, '-')), text(10, 2, std::string(78, '-')),
                                              text(11, 24, "S u b   T o t a l"), text(12, 19, "Add: T a x   A m o u n t"),
                                              text(13, 19, "Add: S h i p p i n g   &   H a n d l i n g"),
                                              text(14, 24, "I N V O I C E   A M O U N T")}},
                         .list_row = 4, .list_col = 2, .list_width = 78, .rows = 6, .lines = 1,
                         .columns = {column(0, 2, INI.ITMCDGRP, pic_text(12)), column(0, 15, item_name, pic_text(22)),
                                     column(0, 38, [] { return Value(INI.SERIALNO.str().substr(0, 12)); }, pic_text(12)),
                                     column(0, 50, INI.QTY, pic_num(7, 2)), column(0, 58, INI.RATE, pic_num(6, 2)),
                                     column(0, 65, INI.DISC, pic_num(5, 2)),
                                     column(0, 71, [] { return Value(line_amount()); }, pic_num(9, 2, {.sign = true}))},
                         .form = INVITMFRM,
                         .keys = {{F2, print_key(PrintHook::INVOICE), false},
                                  {F3, print_key(PrintHook::PACKING_SLIP), false},
                                  {F4, print_key(PrintHook::MAILING_LABEL), false}},
                         .pick_help = kLinesPickHelp,
                         .normal_help = kLinesNormalHelp,
                         .before_wait = [] { draw_totals(*table); },
                     });
  table = &t;
  t.run();
  current_run().lines_left_with = t.last_key();
  // Leaving the lines of a new invoice (Esc, or no line added) asks for the payment.
  if (NEWDOC == 1 && t.last_key() != CTRL_ESC) take_payment();
}

// ---------------------------------------------------------------------------------------------
// The line form.

namespace {

// The line takes a unit of its item from stock when it is saved: an add, or a change that put
// another item on the line (the unit sold before comes back to its own item).
bool takes_unit(const Form& f) {
  if (REQUEST == REQ_ADD) return true;
  return REQUEST == REQ_CHANGE && !stock::same_code(INI.ITMCDGRP.view(), stored_record<INIRecord>(f).ITMCDGRP.view());
}

void show_item() {
  ITM.CDGRP = INI.ITMCDGRP;
  if (INI.ITMCDGRP.blank() || files::ITMMST.get(ITM_KEY) != 0) CLEAR(ITM);
  DISPLAY();
}

// The line is written together with the stock it moves and the invoice's amount, in one unit of
// work (document.h).
Check save_line(Form& f) {
  const bool adding = REQUEST == REQ_ADD;
  const Check c = write_line(
      f,
      [&f]() -> std::optional<stock::Request> {
        INI.INVNO = INV.INVNO;
        stock::Request r{.line = stock::line(INI.ITMCDGRP, INI.QTY, INI.SERIALNO)};
        switch (REQUEST) {
          case REQ_ADD:
            r.op = stock::Op::INVOICE_LINE_ADDED;
            r.date = INV.DATE;
            break;
          case REQ_CHANGE: {
            const INIRecord before = stored_record<INIRecord>(f);
            r.op = stock::Op::INVOICE_LINE_CHANGED;
            r.before = stock::line(before.ITMCDGRP, before.QTY, before.SERIALNO);
            break;
          }
          default: r.op = stock::Op::INVOICE_LINE_DELETED;
        }
        return r;
      },
      INI.SERIALNO, {{files::INVOICE}, invoicing::store_invoice_amount});
  if (adding && REQUEST == 0) current_run().lines_added.push_back(f.position);
  return c;
}

// The item of a line: looked up or chosen, its price proposed to a new line; a unit's item needs
// a unit in stock when the line takes one, and its line is one unit.
Check line_item_code(const Form& f) {
  ITM.CDGRP = INI.ITMCDGRP;
  if (!lookup_or_pick(ITM_KEY, ITMTBL)) return select(INI.ITMCDGRP);
  INI.ITMCDGRP = ITM.CDGRP;
  if (REQUEST == REQ_ADD) {
    INI.RATE = static_cast<double>(ITM.RATE);
    INI.DISC = static_cast<double>(ITM.DISC);
  }
  if (serialised()) {
    // A line that takes a unit of this item (an add, or a change to another item) needs one in
    // stock.
    if (takes_unit(f) && ITM.QTYBAL == 0) {
      BEEP();
      return select(INI.ITMCDGRP);
    }
    INI.QTY = 1.0;
    DISPLAY();
    return select(INI.RATE);
  }
  DISPLAY();
  return go_on();
}

Form& line_form() {
  static Form f({
      .file = &files::INVITM,
      .screen = {.height = 10, .width = 75, .colour = 0x3F, .help = "INVITMFRM",
                 .items = {box(1, 1, 10, 75, DOUBLE), text(2, 47, "Quantity"),
                           text(3, 2, "Item Code     Item Name/Serial No    Available   Sold  Rate  Disc%"),
                           entry(5, 50),
                           entry(5, 5, INI.ITMCDGRP, pic_text(12), UPPER, "INIITMCD"),
                           display(5, 19, ITM.DESC1, pic_text(25)),
                           display(5, 45, ITM.QTYBAL, pic_num(5, 0, {.sign = true})),
                           entry(5, 52, INI.QTY, pic_num(7, 2), INSERT, "INIQTY"),
                           entry(5, 60, INI.RATE, pic_num(7, 2), INSERT, "INIRATE"),
                           entry(5, 68, INI.DISC, pic_num(5, 2), INSERT, "INIDISC"),
                           entry(6, 19, INI.SERIALNO, pic_text(15), UPPER, "INISRLNO"),
                           text(7, 35, "N O T E"),
                           entry(8, 4, INI.NOTE, pic_text(70), WORDWRAP, "ININOTE"),
                           entry(8, 74), pause(8, 74, " ")}},
      .message_row = 1, .message_col = 25,
      .key_field = INI.ITMCDGRP,
      .start_on_change = INI.QTY,
      .checks = {{INI.ITMCDGRP, line_item_code},
                 {INI.QTY,
                  [](Form&) -> Check {
                    if (REQUEST == REQ_ADD && INI.QTY > ITM.QTYBAL) {
                      BEEP();
                      return select(INI.QTY);
                    }
                    return go_on();
                  }},
                 {INI.DISC,
                  [](Form& f) -> Check {
                    // A line of loose stock has no serial number (one left from a unit's item goes
                    // back with that unit); a changed line keeps its unit while its item stays.
                    if (!serialised()) return no_serial_number(INI.SERIALNO, INI.NOTE);
                    if (!takes_unit(f)) return select(INI.NOTE);
                    return go_on();
                  }},
                 {INI.SERIALNO,
                  [](Form&) -> Check {
                    // The unit must be one of this item's: a unit of another item with the same
                    // serial number is never sold.
                    if (stock::find_unit(INI.ITMCDGRP.view(), INI.SERIALNO.view()) != 0) return go_on();
                    if (!pick(SERIALTBL)) return select(INI.SERIALNO);
                    INI.SERIALNO = SRL.SERIALNO;
                    DISPLAY(INI.SERIALNO);
                    return go_on();
                  }}},
      .keys = {{F2, print_key(PrintHook::INVOICE)},
               {F3, print_key(PrintHook::PACKING_SLIP)},
               {F4, print_key(PrintHook::MAILING_LABEL)}},
      .before_wait = [](Form&) { show_item(); },
      .write = save_line,
  });
  return f;
}

// Paid beyond its amount (a line deleted or lowered after the money came in): the operator
// refunds or moves the money.
double overpaid() { return round_to(INV.AMTPAID + INV.AMTRET - INV.INVAMT, 2); }

void tell_if_overpaid(double before) {
  const double now = overpaid();
  if (now <= 0 || now <= before) return;
  char amount[32];
  std::snprintf(amount, sizeof amount, "%.2f", now);
  message_window({std::string("INVOICE OVERPAID BY ") + amount, "REFUND OR MOVE THE MONEY",
                  "Press any key to continue."});
}

}  // namespace

void INVITMFRM() {
  Form& f = line_form();
  INI.INVNO = INV.INVNO;
  ITM.CDGRP = INI.ITMCDGRP;
  const bool unit = REQUEST == REQ_CHANGE && files::ITMMST.get(ITM_KEY) == 0 && serialised();
  f.set_start_on_change(unit ? Field(INI.ITMCDGRP) : Field(INI.QTY));
  const bool lowers = REQUEST == REQ_CHANGE || REQUEST == REQ_DELETE;
  const double before = overpaid();
  f.run();
  // Told as soon as the line's write (with the invoice's new amount) has ended, over the table.
  if (lowers && REQUEST == 0) tell_if_overpaid(before);
}

int invoicing::store_invoice_amount() {
  const std::string line = files::INVITM.snapshot();
  INI.INVNO = INV.INVNO;
  const Totals t = invoice_totals(sum_of_lines(files::INVITM, INI_INVNOKEY, of_invoice, line_amount));
  files::INVITM.restore(line);
  return store_amount(t);
}

stock::Movement invoicing::remove_line(int32_t position) {
  // A line gone already (or whose position another invoice's line took since) moves nothing.
  if (files::INVITM.get(position) != 0 || !(INI.INVNO == INV.INVNO)) return stock::Movement{};
  return stock::move({.op = stock::Op::INVOICE_LINE_DELETED, .line = stock::line(INI.ITMCDGRP, INI.QTY, INI.SERIALNO)},
                     [] { return files::INVITM.erase(); });
}

}  // namespace tillmora
