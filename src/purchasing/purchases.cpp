#include "purchasing/purchases.h"

#include "documents/headers.h"
#include "documents/lookups.h"
#include "documents/print_hooks.h"
#include "files/dates.h"
#include "files/decimal.h"
#include "files/records.h"
#include "masters/doc_numbers.h"
#include "masters/stock.h"
#include "masters/table.h"
#include "masters/tax.h"
#include "masters/vendors.h"
#include "purchasing/purchase_lines.h"
#include "reports/report_format.h"
#include "shell/frame.h"
#include "shell/globals.h"

namespace tillmora {

namespace purchasing {

double balance_due() { return round_to(PUR.PURAMT - PUR.AMTPAID, 2); }

void notice(Screen& s) {
  OpenScreen open(s);
  ASK();
}

std::vector<Item> with_totals_labels(int col, std::vector<Item> items) {
  for (Item& it : std::vector<Item>{text(11, col + 5, "S u b   T o t a l"), text(12, col, "Add: Tax @"),
                                    text(12, col + 17, "%"), text(13, col, "Add: S h i p p i n g   &   H a n d l i n g"),
                                    text(14, col + 5, "P U R C H A S E   A M O U N T")})
    items.push_back(std::move(it));
  return items;
}

void show_totals(const Screen& s, int value_col, int rate_col, const Totals& t, double tax_rate, double shipping) {
  static const Format grouped9 = parse_format("N-9.2g"), grouped10 = parse_format("N-10.2g");
  const int top = s.state.top, left = s.state.left;
  auto at = [&](int row, int col, const std::string& text) { SHOW(top + row - 1, left + col - 1, text); };
  at(11, value_col, format_number(grouped9, t.subtotal));
  SHOW(top + 11, left + rate_col - 1, Value(tax_rate), pic_num(5, 2, {.sign = true}));
  at(12, value_col, format_number(grouped9, t.tax));
  SHOW(top + 12, left + value_col - 1, Value(shipping), pic_num(9, 2, {.sign = true}));
  at(14, value_col - 1, format_number(grouped10, t.amount));
}

bool write_amount(int32_t position) {
  double subtotal = 0;
  PRI.PURNO = PUR.PURNO;
  for (int32_t p : document_lines(files::PURITM, PRI_KEY, [] { return PRI.PURNO == PUR.PURNO; }))
    if (files::PURITM.get(p) == 0) subtotal += extended_amount(PRI.QTY, PRI.RATE, 0);
  read_or_clear(TAX_KEY, TAX.CD, PUR.TAXCD);
  const double amount = document_totals(subtotal, TAX.TAXRATE, PUR.SHIPHAND).amount;
  if (round_to(amount, 2) == round_to(PUR.PURAMT, 2)) return true;
  return rewrite_header(files::PURCHASE, position, [&] { PUR.PURAMT = amount; });
}

}  // namespace purchasing

namespace {

Value balance_column() { return Value(purchasing::balance_due()); }

std::vector<TableKey> purchase_table_keys(PrintHook payables) {
  return {{F2, print_key(PrintHook::PURCHASE_LABEL)},
          {F3, print_key(payables), false},
          {ALT_P, toggle_print_to_screen, false}};
}

// The purchases table in purchase-number order, behind PURTBL's choice of order.
void purchase_number_table() {
  static KeyTable t(files::PURCHASE, PUR_KEY, {
      .screen = {.row = 4, .col = 1, .height = 20, .width = 80, .colour = 0x1B,
                 .items = {text(1, 14, "P U R C H A S E S   B Y   P U R C H A S E  N U M B E R"),
                           text(3, 12, "Vendor"), text(3, 62, "Purchase"), text(3, 73, "Balance"),
                           text(4, 1, "Purchase#"), text(4, 12, "Bill#"), text(4, 21, "Date"),
                           text(4, 28, "Vendor Company Name"), text(4, 55, "P.O.#"), text(4, 62, "Amount"),
                           text(4, 75, "Due"),
                           text(5, 1, std::string(80, '-')),
                           text(19, 11, "F2-Print Label                              F3-Acct. Payable")}},
      .list_row = 6, .list_col = 1, .list_width = 80, .rows = 12, .lines = 1,
      .columns = {column(0, 1, PUR.PURNO, pic_num(6)), column(0, 8, PUR.VNDPURNO, pic_text(10)),
                  column(0, 19, PUR.DT, pic_date()),
                  column(0, 28, [] { return Value(lookups::vendor_company(PUR.VNDCD).substr(0, 26)); }, pic_text(26)),
                  column(0, 55, PUR.PONO, pic_num(6, 0, {.blank_zero = true})),
                  column(0, 62, PUR.PURAMT, pic_num(9, 2, {.sign = true})),
                  column(0, 71, balance_column, pic_num(10, 2, {.sign = true}))},
      .locator = Locator{},  // none: typed keys are ignored
      .form = PURFRM,
      .keys = purchase_table_keys(PrintHook::PAYABLES_BY_NUMBER),
  });
  t.run();
}

}  // namespace

void PURNMTBL() {
  static KeyTable t(files::PURCHASE, PUR_VNDKEY, {
      .screen = {.row = 4, .col = 1, .height = 20, .width = 80, .colour = 0x1B, .help = "PURNMTBL",
                 .items = {text(1, 18, "P U R C H A S E S   B Y   V E N D O R  C O D E"),
                           text(3, 25, "Search for Vendor :"), text(3, 66, "Amounts"),
                           text(4, 1, "Vendor Code   Vendor Company Name  Purchase#  Date   P.O.#  Purchase   Balance"),
                           text(5, 1, std::string(80, '-')),
                           text(19, 9, "F2-Print Label                                F3 - Accts. Payable")}},
      .list_row = 6, .list_col = 1, .list_width = 80, .rows = 12, .lines = 1,
      .columns = {column(0, 1, PUR.VNDCD, pic_text(6)),
                  column(0, 8, [] { return Value(lookups::vendor_company(PUR.VNDCD).substr(0, 29)); }, pic_text(29)),
                  column(0, 38, PUR.PURNO, pic_num(6)), column(0, 45, PUR.DT, pic_date()),
                  column(0, 54, PUR.PONO, pic_num(6, 0, {.blank_zero = true})),
                  column(0, 61, PUR.PURAMT, pic_num(9, 2, {.sign = true})),
                  column(0, 71, balance_column, pic_num(10, 2, {.sign = true}))},
      // The vendor code is the first part of the key: its first purchase is found.
      .locator = Locator{6, 3, 45, [](const std::string& typed) {
                           PUR.VNDCD = typed;
                           PUR.PURNO = 0;
                         }},
      .form = PURFRM,
      .keys = purchase_table_keys(PrintHook::PAYABLES_BY_VENDOR),
  });
  t.run();
}

void PURTBL() {
  static const FieldTag kStart{"start"}, kEnd{"end"};
  static Text<1> order;
  static Screen choice{.row = 10, .col = 14, .height = 7, .width = 56, .colour = 0x1F, .help = "PURTBL",
                       .items = {box(1, 1, 7, 56, DOUBLE),
                                 text(3, 3, "Table of Purchase in sequence of Purchase Number"),
                                 text(4, 3, "or Vendor Code.   Enter Number or Vendor N/V ?"),
                                 text(4, 27, "N", 0x1E), text(4, 37, "V", 0x1E),
                                 entry(4, 52).named(kStart),
                                 entry(4, 53, order, pic_text(1), UPPER, "PURTBL"),
                                 entry(4, 55).named(kEnd)}};
  order = " ";
  OPEN_SCREEN(choice);
  ScreenGuard guard(choice);
  SELECT(kStart);
  for (;;) {
    ALERT();
    ALERT(CTRL_ESC);
    ACCEPT();
    if (KEYCODE() == CTRL_ESC || (field_is(kStart) && KEYCODE() == ESC)) return;
    if (field_is(order) && !(order == "N" || order == "V")) {
      BEEP();
      SELECT(order);
      continue;
    }
    if (!field_is(kEnd)) continue;
    CLOSE_SCREEN(choice);
    if (order == "V")
      PURNMTBL();
    else
      purchase_number_table();
    return;
  }
}

// ---------------------------------------------------------------------------------------------
// The purchase form.

namespace {

// One run of the purchase form: the open purchase order that the order's field found.
struct Link {
  bool open_order = false;  // the order-link flag
  int32_t order_at = 0;     // the order's record position
};
Link g_link;

void refresh_lookups() {
  read_or_clear(TAX_KEY, TAX.CD, PUR.TAXCD);
  read_or_clear(VND_KEY, VND.CD, PUR.VNDCD);
  DISPLAY();
}

Screen& take_over_notice() {
  static Screen s{.row = 6, .col = 12, .height = 6, .width = 58, .colour = 0x4F,
                  .items = {box(1, 1, 6, 58, DOUBLE),
                            text(2, 5, "      Purchase item table is now updated.      "),
                            text(3, 4, "You may have to serialize some items in the table."),
                            text(4, 5, "          Press any key to continue.           ")}};
  return s;
}

// Receives the open purchase order that the order's field found into the purchase being added,
// inside the purchase's unit of work: the order is marked completed and each of its lines of
// loose stock becomes a purchase line with its stock, cost and vendor price. The lines of
// serialised items are left in `units`: their serial numbers are asked for once the unit has
// ended, one unit of work per unit received. The purchase's amount follows the lines taken over in the same unit.
// 0 or the file code.
int take_over_order(std::vector<PRIRecord>& units) {
  KeyedFile& orders = files::PURORD;
  const int32_t purchase = files::PURCHASE.pointer();  // just added
  // Another station may have received the order meanwhile: it is taken only while still open.
  orders.hold();
  if (orders.get(g_link.order_at) != 0 || !(PRO.COMPLETED == "N") || PRO.PONO != PUR.PONO) {
    if (orders.held()) orders.release();
    set_error(Status::Ok());
    return 0;
  }
  PRO.COMPLETED = "Y";
  if (orders.put() != 0) return ERRORCODE();
  POI.PONO = PUR.PONO;
  for (int32_t p : document_lines(files::POITM, POI_KEY, [] { return POI.PONO == PUR.PONO; })) {
    if (files::POITM.get(p) != 0) continue;
    CLEAR(PRI);
    PRI.PURNO = PUR.PURNO;
    PRI.ITMCDGRP = POI.ITMCDGRP;
    PRI.QTY = static_cast<double>(POI.QTY);
    PRI.RATE = static_cast<double>(POI.RATE);
    ITM.CDGRP = PRI.ITMCDGRP;
    if (files::ITMMST.get(ITM_KEY) != 0) continue;  // an item no longer on file is skipped
    if (stock::serialised(ITM.SERIAL)) {
      units.push_back(PRI);
      continue;
    }
    const purchasing::Written w = purchasing::receive_line(true);
    if (!w.ok()) {
      set_error(Status::Error(w.code, w.failure));
      return w.code;
    }
  }
  return purchasing::write_amount(purchase) ? 0 : ERRORCODE();
}

// The serial numbers of the order lines of serialised items, after the purchase with the rest of
// the order was written. False when the operator gave up: the units entered so far stand.
bool serialise_order_units(const std::vector<PRIRecord>& units) {
  for (const PRIRecord& line : units) {
    purchasing::notice(take_over_notice());
    PRI = line;
    int written = 0;
    if (purchasing::serialise_units(line.QTY, written) == purchasing::Units::GAVE_UP) return false;
  }
  return true;
}

// A purchase goes with its lines and the stock they brought in, as one unit of work, and gives
// back its number. Each line also takes out the serial record of its unit when that unit is still
// in stock, so that no unit the purchase brought in stays sellable, nor counted against the
// stock, once the purchase is gone. Its payments, the vendor prices, the costs and the completion
// of the order it received stay.
void delete_purchase(const Form& f) {
  std::string failure;
  stock::Movement m;
  const bool deleted = run_unit(
      {files::PURCHASE, files::PURITM, files::ITMMST, files::SRLMST, files::PRMMST},
      [&] {
        PRI.PURNO = PUR.PURNO;
        for (int32_t p : document_lines(files::PURITM, PRI_KEY, [] { return PRI.PURNO == PUR.PURNO; })) {
          if (files::PURITM.get(p) != 0) continue;
          const stock::Movement line = stock::move(
              {.op = stock::Op::PURCHASE_LINE_DELETED, .line = stock::line(PRI.ITMCDGRP, PRI.QTY, PRI.SERIALNO)},
              [] { return files::PURITM.erase(); });
          if (!line.ok() || line.outcome() == stock::Outcome::ITEM_MISSING) m = line;
          if (!line.ok()) return false;
        }
        if (files::PURCHASE.get(f.opened_at()) != 0 || files::PURCHASE.erase() != 0) return false;
        give_back_number(Counter::PURNO, PUR.PURNO);
        return true;
      },
      failure);
  if (!deleted) {
    STOP(m.ok() ? failure : m.message());  // nothing of the purchase was deleted
    return;
  }
  stock::tell(m);  // an item no longer on file: its stock was not moved
  REQUEST = 0;
}

// Receiving the open order at `position` would mark it completed beside a completed order with
// its number (which the order's key does not allow): it cannot be taken over.
bool completed_twin(int32_t position) {
  return orders::order_on_file(PRO_KEY, PRO.COMPLETED, PRO.PONO, "Y", PUR.PONO.get(), position);
}

Check save_purchase(Form& f) {
  if (REQUEST == REQ_DELETE) {
    delete_purchase(f);
    return leave();
  }
  std::vector<PRIRecord> units;
  const bool taking_over = REQUEST == REQ_ADD && g_link.open_order;
  // Checked again before anything is written: another station may have completed one meanwhile.
  if (taking_over && completed_twin(g_link.order_at)) {
    g_link.open_order = false;
    return orders::refuse(f, orders::kCompletedOrderHasNumber, PUR.PONO);
  }
  const Check written =
      taking_over ? write_header(f, PUR.PURNO, Counter::PURNO, [&units] { return take_over_order(units); },
                                             files::PURORD, files::PURITM, files::ITMMST, files::SRLMST, files::VNDITM)
                  : write_header(f, PUR.PURNO, Counter::PURNO);
  if (written.next != Check::Next::GO_ON) return written;
  refresh_lookups();  // the line table expects the purchase's tax record
  if (!units.empty() && !serialise_order_units(units)) {
    // Leaving at once: the lines taken over so far stand, and so must the amount they make.
    files::PURCHASE.get(f.position);
    if (!purchasing::write_amount(f.position)) STOP(ERROR());
    REQUEST = 0;
    return leave();
  }
  files::PURCHASE.get(f.position);
  const int request = REQUEST;
  REQUEST = REQ_CHANGE;
  PURITMTBL();
  REQUEST = request;
  files::PURCHASE.get(f.position);  // with the amount its lines made, for the table
  REQUEST = 0;
  return leave();
}

Check purchase_order(Form& f) {
  g_link.open_order = false;
  if (REQUEST != REQ_ADD || PUR.PONO == 0) return go_on();
  PRO.COMPLETED = "N";
  PRO.PONO = PUR.PONO.get();
  if (files::PURORD.get(PRO_KEY) != 0) return go_on();  // not an open order: kept as typed
  if (completed_twin(files::PURORD.pointer())) return orders::refuse(f, orders::kCompletedOrderHasNumber, PUR.PONO);
  g_link.open_order = true;
  g_link.order_at = files::PURORD.pointer();
  PUR.VNDCD = PRO.VNDCD;
  PUR.TAXCD = PRO.TAXCD;
  PUR.SHIPHAND = static_cast<double>(PRO.SHIPHAND);
  PUR.DT = PRO.DT.get();
  refresh_lookups();
  return go_on();
}

Form& purchase_form() {
  static Form f({
      .file = &files::PURCHASE,
      .screen = {.row = 1, .col = 1, .height = 11, .width = 80, .colour = 0x3F,
                 .items = {box(1, 1, 11, 80, DOUBLE),
                           text(2, 23, "P U R C H A S E    B I L L   F O R M"),
                           text(3, 26, "["), text(3, 57, "]"),
                           entry(9, 68),
                           text(4, 7, "Purchase #       :"), entry(4, 25, PUR.PURNO, pic_num(6), INSERT, "PURPURNO"),
                           text(4, 50, "Date         :"), entry(4, 64, PUR.DT, pic_date(), INSERT, "PURDT"),
                           text(5, 7, "P.O.#            :"), entry(5, 25, PUR.PONO, pic_num(6), INSERT, "PURPONO"),
                           text(5, 50, "Vendor Bill #:"), entry(5, 64, PUR.VNDPURNO, pic_text(10), 0, "PURVNDNO"),
                           text(6, 7, "Ship.& Hand.     :"), entry(6, 25, PUR.SHIPHAND, pic_num(6, 2), INSERT, "PURSHPHD"),
                           text(7, 7, "Tax Code & Name  :"), entry(7, 25, PUR.TAXCD, pic_text(2), UPPER, "PURTAXCD"),
                           display(7, 29, TAX.COUNTYNM, pic_text(20)),
                           text(7, 50, "Tax Rate     :"), display(7, 64, TAX.TAXRATE, pic_num(5, 2)),
                           text(8, 7, "Vendor Code      :"), entry(8, 25, PUR.VNDCD, pic_text(6), UPPER, "PURVNDCD"),
                           text(8, 50, "Vendor Phone#:"), display(8, 64, VND.WRKPHONE, pic_text(15)),
                           text(9, 7, "Vendor Name      :"), display(9, 25, VND.CONM, pic_text(30)),
                           entry(10, 36), pause(10, 36, " ")}},
      .message_row = 3, .message_col = 27,
      .key_field = PUR.PURNO,
      .start_on_change = PUR.DT,
      // The number of a stored purchase ties its lines and payments: it stays.
      .checks = {{PUR.PURNO, [](Form& f) { return document_number(f, PUR.PURNO, PUR_KEY); }},
                 {PUR.PONO, purchase_order},
                 {PUR.TAXCD, [](Form&) { return lookups::tax_code(PUR.TAXCD); }},
                 {PUR.VNDCD, [](Form&) { return lookups::vendor(PUR.VNDCD); }}},
      .keys = {{F2, print_key(PrintHook::PURCHASE_LABEL)}},
      .before_wait = [](Form&) { refresh_lookups(); },
      .write = save_purchase,
  });
  return f;
}

}  // namespace

void PURFRM() {
  g_link = {};
  if (REQUEST == REQ_ADD) {
    PUR.DT = today();
    PUR.PURNO = propose_number(Counter::PURNO);
  }
  purchase_form().run();
}

// ---------------------------------------------------------------------------------------------
// The unpaid purchases of a vendor: the payment form's pick list.

namespace {

// The purchases of the vendor in PAY:VNDCD that still owe something, in purchase-number order.
void unpaid_purchases(std::vector<ListEntry>& out) {
  KeyedFile& purchases = files::PURCHASE;
  CLEAR(PUR);
  PUR.VNDCD = PAY.VNDCD;
  purchases.buffer();
  purchases.set(PUR_VNDKEY, PUR_VNDKEY);
  while (purchases.next() == 0 && stock::same_code(PUR.VNDCD.view(), PAY.VNDCD.view()))
    if (round_to(PUR.AMTPAID, 2) < round_to(PUR.PURAMT, 2)) out.push_back({purchases.pointer(), {}});
  purchases.free_buffer();
}

Screen& nothing_due() {
  static Screen s{.row = 12, .col = 14, .height = 5, .width = 54, .colour = 0x4F, .help = "UNPDINV",
                  .items = {box(1, 1, 5, 54, DOUBLE), text(2, 7, "No payment for the selected vendor is due."),
                            text(3, 15, "Press any key to continue.")}};
  return s;
}

}  // namespace

void PURVNDTBL() {
  static const std::string help = " F1 - Help                 Enter -Choose                  Esc -Exit          ";
  static ListTable t(ListSource{.file = &files::PURCHASE, .build = unpaid_purchases},
                     {
                         .screen = {.row = 6, .col = 25, .height = 14, .width = 33, .colour = 0x1B, .help = "UNPDPUR",
                                    .items = {box(1, 1, 14, 33, DOUBLE), text(2, 12, "U N P A I D"),
                                              text(3, 10, "PURCHASE  BILLS"),
                                              text(4, 3, "Bill#   Bill Amt. Balance Due"),
                                              text(5, 2, std::string(31, '-'))}},
                         .list_row = 6, .list_col = 2, .list_width = 31, .rows = 7, .lines = 1,
                         .columns = {column(0, 3, PUR.PURNO, pic_num(6)),
                                     column(0, 10, PUR.PURAMT, pic_num(10, 2, {.sign = true})),
                                     column(0, 21, balance_column, pic_num(10, 2, {.sign = true}))},
                         .locator = Locator{},
                         // A pick list only: Ins, Ctrl_Enter and Del do nothing.
                         .pick_help = help,
                         .normal_help = help,
                     });
  std::vector<ListEntry> any;
  const std::string pur = files::PURCHASE.snapshot();
  unpaid_purchases(any);
  files::PURCHASE.restore(pur);
  if (any.empty()) {
    purchasing::notice(nothing_due());
    return;
  }
  t.run();
}

}  // namespace tillmora
