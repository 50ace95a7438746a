/*
 * Takes a sales order from header to priced lines, with the record buffers SLO (header) and SOI
 * (line) shared by all steps and tied by the order number. SOTBL lists orders and opens SOFRM,
 * which sets the starting values, runs the header form and saves through save_header, handing it
 * SOITMTBL for the lines. A quotation number found during entry is remembered in g_run, and its
 * lines are copied when a new order is added. REQUEST decides between adding and changing, so it
 * and SLO must be set before SOFRM runs.
 */
#include "sales/sales_orders.h"

#include "documents/document.h"
#include "documents/headers.h"
#include "documents/lookups.h"
#include "documents/print_hooks.h"
#include "files/dates.h"
#include "files/records.h"
#include "sales/quotations.h"
#include "shell/frame.h"
#include "shell/globals.h"

namespace tillmora {

namespace {

// Built on the first call and kept, so the table and the line form share one description. Its
// callbacks read SLO when they are called, which lets the same object serve one order after
// another, provided SLO holds the order whose lines are wanted. The last figure is the total less
// the deposit: with a total of 500.00 and a deposit of 120.00, the balance due shows 380.00.
orders::PricedLines& order_lines() {
  static orders::PricedLines lines({
      .fields = {files::SLOITM, SOI_KEY, SOI.SONO, SOI.ITMCDGRP, SOI.QTY, SOI.RATE, SOI.DISC},
      .table_shift = 3,
      .form_shift = 1,
      .quantity_col = 49,
      .form_heading = "Item Code      Item Name               Available  Sold   Rate  Disc%",
      .table_help = "SOITMTBL",
      .form_help = "SOITMFRM",
      .amount_label = "B A L A N C E   D U E",
      .document = [] { return static_cast<int32_t>(SLO.SONO); },
      .tax_code = [] { return SLO.TAXCD.str(); },
      .shipping = [] { return static_cast<double>(SLO.SHIPHAND); },
      // An order keeps no amount: the deposit taken with it comes off.
      .amount = [](const Totals& t) { return t.amount - SLO.DEPOSIT; },
      .form = SOITMFRM,
      .print = print_key(PrintHook::SALES_ORDER),
  });
  return lines;
}

// One run of the order form: whether the quotation field found the quotation whose lines a new
// order takes over when it is saved.
struct OrderRun {
  // Goes true when a quotation is read during an add. copy_quotation_lines reads it later, during
  // the save.
  bool quotation_found = false;
};
// Held outside the form because the form is static and its callbacks capture nothing. SOFRM resets
// it before each run, so a quotation found for one order can't pass its lines to the next.
OrderRun g_run;
// Names shown beside the codes. The form's display fields are set up on these members once and
// before_wait refills them, so they have to live as long as the form.
lookups::ShownNames g_names;

// Inside the unit that adds the new order: the quotation's lines as the order's, under the number
// the order was saved with. False when a line could not be written.
bool copy_quotation_lines() {
  // No quotation means nothing to copy, which counts as success; returning false here would report
  // a failed save for an ordinary order.
  if (!g_run.quotation_found) return true;
  QOI.QUONO = SLO.QUONO;
  // Lines are matched against SLO.QUONO because QOI is the buffer that reading them overwrites.
  // The list holds record positions, so each line is fetched again before its values are used.
  for (int32_t p : document_lines(files::QOITM, QOI_QUONOKEY, [] { return QOI.QUONO == SLO.QUONO; })) {
    if (files::QOITM.get(p) != 0) continue;
    // Empties the line buffer first, so that fields not assigned below carry nothing over from the
    // line before.
    CLEAR(SOI);
    SOI.SONO = SLO.SONO.get();
    SOI.ITMCDGRP = QOI.ITMCDGRP;
    SOI.QTY = static_cast<double>(QOI.QTY);
    SOI.RATE = static_cast<double>(QOI.RATE);
    SOI.DISC = static_cast<double>(QOI.DISC);
    // Stops at the first line that can't be added and reports it to the caller, whose unit covers
    // both the order and its lines.
    if (files::SLOITM.add() != 0) return false;
  }
  return true;
}

// The quotation number: a quotation on file gives the order its header values and, for a new order, its lines
// (copied with the order when it is saved, so that order and lines are written together). The
// quotation itself is not changed.
Check take_quotation() {
  // Dropped before anything is tested: if quotation 120 was found and the number is then changed
  // to 0 or to one not on file, no lines are copied on saving.
  g_run.quotation_found = false;
  if (SLO.QUONO == 0) return go_on();
  QUO.QUONO = SLO.QUONO.get();
  if (files::QUOTOUT.get(QUO_NOKEY) != 0) return go_on();  // kept without any copy
  // These fields come after the quotation number on the screen, so the operator can still alter
  // the copied values before saving.
  SLO.CSTCD = QUO.CSTCD;
  SLO.SHPCD = QUO.SHPCD;
  SLO.SLMCD = QUO.SALEPERSON;
  SLO.TAXCD = QUO.TAXCD;
  SLO.SHIPHAND = static_cast<double>(QUO.SHIPHAND);
  DISPLAY();
  // Limited to adding, because a stored order has its own lines already and a second copy would
  // double them. On a change the header values are still taken.
  g_run.quotation_found = REQUEST == REQ_ADD;
  return go_on();
}

// Gives save_header the order number with its counter, the line file with its key and linking
// field, the line table and the copy step. The copy step reads SLO.SONO itself, so it must run
// once the number is final.
Check save_order(Form& f) {
  return save_header(f, {SLO.SONO, Counter::SONO, files::SLOITM, SOI_KEY, SOI.SONO}, SOITMTBL, {},
                             copy_quotation_lines);
}

// Built once on first use; fields and checks work on the global SLO, which has to hold the right
// record before run. Changes start at the date, past the fixed number. The number check and the
// completion check belong together: the first refuses zero, the second looks for clashes once the
// flag is known.
Form& order_form() {
  static Form f({
      .file = &files::SLSORD,
      .screen = {.row = 1, .col = 1, .height = 12, .width = 80, .colour = 0x3F, .help = "SOFRM",
                 .items = {box(1, 1, 12, 80, DOUBLE), text(2, 30, "S A L E S   O R D E R"),
                           text(3, 25, "["), text(3, 56, "]"),
                           entry(9, 54),
                           text(4, 6, "S.O.#     :"), entry(4, 18, SLO.SONO, pic_num(6), INSERT, "SLOSONO"),
                           text(4, 60, "Date :"), entry(4, 67, SLO.DT, pic_date(), INSERT, "SLODT"),
                           text(5, 6, "Quote #   :"), entry(5, 18, SLO.QUONO, pic_num(6), INSERT, "SLOQUONO"),
                           text(6, 6, "Cust.P.O.#:"), entry(6, 18, SLO.CSTPONO, pic_text(20), UPPER, "SLOCSTNO"),
                           text(6, 53, "Ship & Hand :"), entry(6, 67, SLO.SHIPHAND, pic_num(6, 2), INSERT, "SLOSHPHD"),
                           text(7, 6, "Tax Code  :"), entry(7, 18, SLO.TAXCD, pic_text(2), UPPER, "SLOTAXCD"),
                           display(7, 21, TAX.COUNTYNM, pic_text(20)), display(7, 42, TAX.TAXRATE, pic_num(5, 2)),
                           text(7, 57, "Deposit :"), entry(7, 67, SLO.DEPOSIT, pic_num(8, 2), INSERT, "SLODEPOS"),
                           text(8, 6, "S'man Code:"), entry(8, 18, SLO.SLMCD, pic_text(3), UPPER, "SLOSLMCD"),
                           display(8, 25, g_names.salesperson, pic_text(20)),
                           text(8, 57, "Check # :"), entry(8, 67, SLO.CHQNO, pic_text(6), UPPER, "SLOCHQNO"),
                           text(9, 6, "Cust. Code:"), entry(9, 18, SLO.CSTCD, pic_text(6), UPPER, "SLOCSTCD"),
                           display(9, 25, g_names.customer, pic_text(30)),
                           text(9, 55, "Complete? :"), entry(9, 67, SLO.COMPLETED, pic_text(1), UPPER, "SLOCOMPL"),
                           text(10, 6, "Ship. Code:"), entry(10, 18, SLO.SHPCD, pic_text(6), UPPER, "SLOSHPCD"),
                           display(10, 25, g_names.ship_to, pic_text(30)),
                           text(10, 56, "Priority :"), entry(10, 67, SLO.PRIORITY, pic_text(1), UPPER, "SLOPRIO"),
                           text(11, 6, "Remarks   :"), entry(11, 18, SLO.REMARK, pic_text(60), WORDWRAP, "SLOREMRK"),
                           entry(10, 77), pause(10, 77, " ")}},
      .message_row = 3, .message_col = 26,
      .key_field = SLO.SONO,
      .start_on_change = SLO.DT,
      .checks = {{SLO.SONO, [](Form& f) -> Check {
                    // The number of a stored order ties its lines: it stays.
                    if (REQUEST != REQ_ADD) {
                      keep_stored(f, SLO.SONO);
                      return go_on();
                    }
                    // Stored orders have left by now, so this concerns new orders. Zero beeps and
                    // puts the cursor back on the number.
                    if (SLO.SONO == 0) {  // the number is tested with the completion flag
                      BEEP();
                      return select(SLO.SONO);
                    }
                    return go_on();
                  }},
                 {SLO.QUONO, [](Form&) { return take_quotation(); }},
                 {SLO.TAXCD, [](Form&) { return lookups::tax_code(SLO.TAXCD); }},
                 {SLO.SLMCD, [](Form&) { return lookups::salesperson(SLO.SLMCD); }},
                 {SLO.CSTCD, [](Form&) { return lookups::customer(SLO.CSTCD); }},
                 {SLO.COMPLETED, [](Form& f) -> Check {
                    // The flag has to be settled first, since it is part of the key tested below.
                    // Any result other than going on is passed back at once.
                    if (Check c = orders::completion_flag(SLO.COMPLETED); c.next != Check::Next::GO_ON) return c;
                    // A new order gets priority 1 whenever this check passes. The priority field
                    // follows, so another value can be typed over it.
                    if (REQUEST == REQ_ADD) SLO.PRIORITY = "1";
                    DISPLAY(SLO.PRIORITY);
                    if (Check c = f.key_test(SLO_KEY, SLO.COMPLETED, false); c.next != Check::Next::GO_ON) return c;
                    // SLO_KEY holds flag and number, so 1204 with N and 1204 with Y are different
                    // keys and the key test alone doesn't settle the number. A null result means
                    // no objection; otherwise the text goes to refuse, with the flag as the field
                    // concerned.
                    if (const char* refused = orders::order_number_refused(SLO_KEY, SLO.COMPLETED, SLO.SONO,
                                                                           SLO.COMPLETED, SLO.SONO, f.position))
                      return orders::refuse(f, refused, SLO.COMPLETED);
                    return go_on();
                  }},
                 {SLO.SHPCD, [](Form&) { return lookups::ship_to(SLO.SHPCD); }}},
      .keys = {{F2, print_key(PrintHook::SALES_ORDER)}},
      .before_wait = [](Form&) { lookups::show_names(SLO.SLMCD, SLO.TAXCD, SLO.CSTCD, SLO.SHPCD, g_names); },
      .write = save_order,
  });
  return f;
}

}  // namespace

// Lists orders in SLO_KEY order, by completion flag and then number, which is why the locator asks
// for a flag and not for an order number.
void SOTBL() {
  static KeyTable t(files::SLSORD, SLO_KEY, {
      .screen = {.row = 3, .col = 10, .height = 19, .width = 62, .colour = 0x1B, .help = "SOTBL",
                 .items = {box(1, 1, 19, 62, DOUBLE), text(2, 21, "S A L E S   O R D E R"),
                           text(4, 8, "Locate Completed Sales Order"), text(4, 37, "?"), text(4, 42, "Give"),
                           text(4, 47, "Y"), text(4, 49, "/"), text(4, 51, "N"),
                           text(6, 3, "S.O.#    Date    Customer Name         Complete? Priority"),
                           box(7, 2, 1, 60),
                           text(18, 22, "F2"), text(18, 25, "- Print Sales Order")}},
      .list_row = 8, .list_col = 2, .list_width = 60, .rows = 9, .lines = 1,
      .columns = {column(0, 3, SLO.SONO, pic_num(6)), column(0, 10, SLO.DT, pic_date()),
                  column(0, 19, [] { return Value(lookups::customer_name(SLO.CSTCD).text.substr(0, 30)); }, pic_text(30)),
                  column(0, 50, SLO.COMPLETED, pic_text(1)), column(0, 54, SLO.PRIORITY, pic_text(1))},
      // One letter: the first order whose completion flag is at or after it.
      .locator = Locator{1, 4, 39, [](const std::string& typed) {
                           // The number is zeroed so the search starts ahead of the orders with
                           // that flag. With N/1204 and N/1310 on file, typing N searches from N/0
                           // and lands on 1204; a leftover 1250 would skip it.
                           SLO.COMPLETED = typed;
                           SLO.SONO = 0;
                         }},
      .form = SOFRM,
      .keys = {{F2, print_key(PrintHook::SALES_ORDER)}, {ALT_P, toggle_print_to_screen, false}},
  });
  t.run();
}

// Clears the last run's quotation, then fills date and number for a new order before the form
// first shows them. The number is a proposal that the operator may overtype. For other requests
// SLO is used as it stands.
void SOFRM() {
  g_run = {};
  if (REQUEST == REQ_ADD) {
    SLO.DT = today();
    SLO.SONO = propose_number(Counter::SONO);
  }
  order_form().run();
}

// Needs SLO to hold the order whose lines are listed, as tax, shipping and deposit are read from
// it.
void SOITMTBL() { order_lines().table(); }

// Also the form that the line table is set up with, so both routes use the same description and
// the same order in SLO.
void SOITMFRM() { order_lines().form(); }

}  // namespace tillmora
