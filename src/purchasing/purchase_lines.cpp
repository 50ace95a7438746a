#include "purchasing/purchase_lines.h"

#include <functional>
#include <optional>

#include "documents/document.h"
#include "documents/print_hooks.h"
#include "files/decimal.h"
#include "files/records.h"
#include "files/text.h"
#include "masters/form.h"
#include "masters/items.h"
#include "masters/stock.h"
#include "masters/table.h"
#include "purchasing/purchases.h"
#include "shell/globals.h"

namespace tillmora {
namespace {

// The vendor's price for the line's item becomes the line's cost. `dated`: the price also takes
// the purchase's date; a price recorded for the first time always does, so that it is never
// undated. The price is changed under a hold, so that two stations receiving the same item from
// the same vendor leave one record. 0 or the file code (nothing is shown: it is written inside
// the line's unit of work).
int update_vendor_price(bool dated) {
  if (PUR.VNDCD.blank()) return 0;
  KeyedFile& prices = files::VNDITM;
  const std::string kept = prices.snapshot();
  const double cost = PRI.RATE;
  int rc = 0;
  for (int attempt = 0; attempt < 2; ++attempt) {
    CLEAR(VNI);
    VNI.VNDCD = PUR.VNDCD;
    VNI.ITMCDGRP = PRI.ITMCDGRP;
    prices.hold();
    rc = prices.get(VNI_VNDKEY);
    if (rc == 0) {
      VNI.RATE = cost;
      if (dated) VNI.DT = PUR.DT.get();
      rc = prices.put();
      break;
    }
    if (rc != RECORD_NOT_FOUND) break;
    VNI.RATE = cost;
    VNI.DT = PUR.DT.get();
    rc = prices.add();
    if (rc != DUPLICATE_KEY) break;  // another station recorded it meanwhile: rewritten instead
  }
  const int code = ERRORCODE();
  const std::string text = ERROR();
  if (prices.held()) prices.release();
  prices.restore(kept);
  set_error(Status::Error(code, text));
  return rc;
}

// The amount of the line's purchase follows its lines in the same unit of work; a line whose
// purchase is not on file has no amount to follow.
int write_purchase_amount() {
  const PURRecord shown = PUR;
  PUR.PURNO = PRI.PURNO;
  if (files::PURCHASE.get(PUR_KEY) != 0) {
    PUR = shown;
    return 0;
  }
  const std::string line = files::PURITM.snapshot();  // the sum reads every line of the purchase
  const bool written = purchasing::write_amount(files::PURCHASE.pointer());
  files::PURITM.restore(line);
  return written ? 0 : ERRORCODE();
}

}  // namespace

purchasing::Written purchasing::receive_line(bool dated) {
  PRI.PURNO = PUR.PURNO;
  Written w;
  const bool ok = run_unit(
      {files::PURITM, files::ITMMST, files::SRLMST, files::VNDITM, files::PURCHASE},
      [&w, dated] {
        w.movement = stock::move({.op = stock::Op::PURCHASE_LINE_ADDED,
                                  .line = stock::line(PRI.ITMCDGRP, PRI.QTY, PRI.SERIALNO),
                                  .cost = static_cast<double>(PRI.RATE)},
                                 [] { return files::PURITM.add(); });
        return w.movement.ok() && update_vendor_price(dated) == 0 && write_purchase_amount() == 0;
      },
      w.failure);
  if (!ok) {
    w.code = ERRORCODE() != 0 ? ERRORCODE() : FILE_SYSTEM_ERROR;
    if (!w.movement.ok()) w.failure = w.movement.message();
  }
  return w;
}

// ---------------------------------------------------------------------------------------------
// The serialisation window: one serial number per unit received.

namespace {

Text<12> g_item;
double g_quantity = 0, g_left = 0;
int g_done = 0;

// "Y" in the exit warning: the operator leaves without the serial number.
bool exit_without_serial() {
  static Text<1> answer;
  static Screen w{.row = 9, .col = 12, .height = 7, .width = 59, .colour = 0x4F,
                  .items = {box(1, 1, 7, 59, DOUBLE),
                            text(2, 4, "This item has to be serialized. Please enter serial#."),
                            text(3, 4, "The item will not be registered otherwise and system"),
                            text(4, 4, "integrity may be affected."),
                            text(5, 8, "Do you want to exit without serial# (Y/N)  :"),
                            text(5, 45, "Y", 0x4E), text(5, 47, "N", 0x4E),
                            entry(5, 53, answer, pic_text(1), REQUIRED | UPPER, "INIRATE")}};
  answer = " ";
  OpenScreen open(w);
  SELECT(answer);
  ACCEPT();
  return answer == "Y";
}

const FieldTag kSerialStart{"the serial window's start field"};
const FieldTag kSerialEnd{"the serial window's end field"};

Screen& serial_window() {
  static Screen s{.row = 8, .col = 14, .height = 11, .width = 54, .colour = 0x3F,
                  .items = {box(1, 1, 11, 54, DOUBLE),
                            text(2, 5, "I T E M   S E R I A L I Z A T I O N   F O R M"),
                            text(4, 3, "Item Code :"), display(4, 15, g_item, pic_text(12)),
                            text(4, 33, "Qty.Purchased:"), display(4, 48, g_quantity, pic_num(6, 2, {.sign = true})),
                            text(6, 16, "#Qty. Serialized      :"), display(6, 39, g_done, pic_num(5)),
                            text(7, 16, "#Qty to be serialized :"), display(7, 39, g_left, pic_num(6, 2, {.sign = true})),
                            text(9, 8, "Enter Serial Number   :"),
                            entry(8, 42).named(kSerialStart),
                            entry(9, 32, SRL.SERIALNO, pic_text(15), REQUIRED, "SRLSRLNO"),
                            entry(10, 39).named(kSerialEnd), pause(10, 39, " ")}};
  return s;
}

enum class Unit { WRITTEN, GAVE_UP };

// One unit: the window until `write` has taken the serial number typed (in SRL:SERIALNO), or
// the operator gives up.
Unit enter_unit(const std::function<bool()>& write) {
  Screen& s = serial_window();
  CLEAR(SRL);
  SRL.ITMCDGRP = g_item;
  OpenScreen open(s);
  SHOW(s.state.top + 2, s.state.left + 11, centre("Record will be Added", 30));
  DISPLAY();
  SELECT(kSerialStart);
  const int start = Field(kSerialStart).number_on(s), serial = Field(SRL.SERIALNO).number_on(s),
            end = Field(kSerialEnd).number_on(s);
  for (;;) {
    ALERT();
    ALERT(CTRL_ENTER);
    ALERT(CTRL_ESC);
    ACCEPT();
    const int field = FIELD(), key = KEYCODE();
    if (key == CTRL_ESC || (field == start && key == ESC)) {
      if (SRL.SERIALNO.blank() && exit_without_serial()) return Unit::GAVE_UP;
      SELECT(SRL.SERIALNO);
      continue;
    }
    if (field == serial || key == CTRL_ENTER) {
      // A unit without a number could never be told apart from another one.
      if (SRL.SERIALNO.blank()) {
        BEEP();
        SELECT(SRL.SERIALNO);
        continue;
      }
      if (key != CTRL_ENTER) continue;  // on to the end field
    } else if (field != end) {
      continue;  // the confirmation field serves deletes, which this window never makes
    }
    if (write()) return Unit::WRITTEN;
    SELECT(SRL.SERIALNO);  // not written: the same unit again
  }
}

}  // namespace

purchasing::Units purchasing::serialise_units(double qty, int& written) {
  const PRIRecord line = PRI;
  g_item = line.ITMCDGRP;
  g_quantity = qty;
  for (int done = 0; done < qty; ++done) {
    g_done = done;
    g_left = qty - done;
    const Unit u = enter_unit([&line] {
      PRI = line;
      PRI.QTY = 1.0;
      PRI.SERIALNO = SRL.SERIALNO;
      const Written w = receive_line(false);
      if (!w.ok()) STOP(w.failure);  // its unit has ended: nothing of the unit was written
      stock::tell(w.movement);
      return w.ok();
    });
    if (u == Unit::GAVE_UP) return Units::GAVE_UP;
    ++written;
  }
  return Units::DONE;
}

// ---------------------------------------------------------------------------------------------
// The line table.

namespace {

double line_amount() { return extended_amount(PRI.QTY, PRI.RATE, 0); }

int32_t g_header = 0;  // the record position of the purchase whose lines are shown

// The lines of a purchase. One add may write several lines (the units of a serialised item), so
// the list is read again from the file after every add, with the last line highlighted.
class PurchaseLines : public ListTable {
 public:
  using ListTable::ListTable;

 protected:
  void written(int request) override {
    if (request != REQ_ADD) return ListTable::written(request);
    refill();
    last_page();
  }
  void first_added(bool added) override {
    if (added) refill();
  }
};

// The totals of the listed lines. Each change of a line writes the purchase's amount in its own
// unit of work; the table writes it (that field only, under a hold, so that what a payment
// recorded meanwhile stays) only when the lines it reads at the opening (or after the list was
// rebuilt) give another amount than the header holds.
void draw_totals(const ListTable& table) {
  static LineSubtotal subtotal([] { return PRI.PURNO == PUR.PURNO; }, line_amount);
  bool read = false;
  const Totals t = document_totals(subtotal.of(table, &read), TAX.TAXRATE, PUR.SHIPHAND);
  if (read && round_to(t.amount, 2) != round_to(PUR.PURAMT, 2) &&
      !rewrite_header(files::PURCHASE, g_header, [&] { PUR.PURAMT = t.amount; }))
    STOP(ERROR());
  purchasing::show_totals(table.def().screen, 68, 26, t, TAX.TAXRATE, PUR.SHIPHAND);
}

}  // namespace

void PURITMTBL() {
  static PurchaseLines* table = nullptr;
  static PurchaseLines t(
      line_list(files::PURITM, PRI_KEY, [] { PRI.PURNO = PUR.PURNO; }, [] { return PRI.PURNO == PUR.PURNO; }),
      {
          .screen = {.row = 9, .col = 1, .height = 17, .width = 80, .colour = 0x1B, .help = "PURITMTB",
                     .items = purchasing::with_totals_labels(
                         15, {box(1, 1, 17, 80, DOUBLE),
                              text(2, 4, "Item Code      Item Name               Serial#      Qty      Rate  Ext. Amt"),
                              text(3, 2, std::string(78, '-')), text(10, 2, std::string(78, '-'))})},
          .list_row = 4, .list_col = 2, .list_width = 77, .rows = 6, .lines = 1,
          .columns = {column(0, 2, PRI.ITMCDGRP, pic_text(12)),
                      column(0, 15, [] { return item_name_of(PRI.ITMCDGRP); }, pic_text(25)),
                      column(0, 41, [] { return Value(PRI.SERIALNO.str().substr(0, 13)); }, pic_text(13)),
                      column(0, 55, PRI.QTY, pic_num(7, 2, {.sign = true})),
                      column(0, 63, PRI.RATE, pic_num(7, 2, {.sign = true})),
                      column(0, 71, [] { return Value(line_amount()); }, pic_num(8, 2, {.sign = true}))},
          .locator = Locator{},  // none: typed keys are ignored
          .form = PURITMFRM,
          .keys = {{F2, print_key(PrintHook::PURCHASE_LABEL), false}},
          .pick_help = kLinesPickHelp,
          .normal_help = kLinesNormalHelp,
          .before_wait = [] { draw_totals(*table); },
      });
  table = &t;
  g_header = files::PURCHASE.pointer();
  t.run();
}

// ---------------------------------------------------------------------------------------------
// The line form.

namespace {

// Why the item of a stored line cannot be replaced.
constexpr const char* kUnitKeepsItem = "A UNIT KEEPS ITS ITEM CODE";
constexpr const char* kUnitsNeedNewLine = "SERIALISED ITEM: ADD A LINE";

bool item_serialised() {
  ITM.CDGRP = PRI.ITMCDGRP;
  return files::ITMMST.get(ITM_KEY) == 0 && stock::serialised(ITM.SERIAL);
}

void show_item() {
  read_or_clear(ITM_KEY, ITM.CDGRP, PRI.ITMCDGRP);
  DISPLAY();
}

// The line is written together with the stock it moves, in one unit of work: received with its
// cost and the vendor's price for an add, moved by the difference of the quantities for a
// change, taken out again (with its unit's serial record) for a delete. A change is held, read
// again and compared first, so that what another station changed in the line meanwhile is never
// moved twice.
Check save_line(Form& f) {
  bool received = false;
  return write_line(
      f,
      [&f, &received]() -> std::optional<stock::Request> {
        PRI.PURNO = PUR.PURNO;
        stock::Request r{.line = stock::line(PRI.ITMCDGRP, PRI.QTY, PRI.SERIALNO)};
        switch (REQUEST) {
          case REQ_ADD:
            r.op = stock::Op::PURCHASE_LINE_ADDED;
            r.cost = static_cast<double>(PRI.RATE);
            received = true;
            break;
          case REQ_CHANGE: {
            const PRIRecord before = stored_record<PRIRecord>(f);
            r.op = stock::Op::PURCHASE_LINE_CHANGED;
            r.before = stock::line(before.ITMCDGRP, before.QTY, before.SERIALNO);
            break;
          }
          default: r.op = stock::Op::PURCHASE_LINE_DELETED;
        }
        return r;
      },
      PRI.ITMCDGRP, {{files::VNDITM, files::PURCHASE}, [&received] {
            // The vendor's price of a receipt, and the purchase's amount from its lines as stored.
            if (const int rc = received ? update_vendor_price(false) : 0) return rc;
            return write_purchase_amount();
          }});
}

// The item of a line: looked up or chosen (nothing but the code comes from the item: the cost is
// typed).
Check line_item_code(Form& f) {
  const Check c = code_on_file(PRI.ITMCDGRP, ITM_KEY, ITM.CDGRP, ITMTBL);
  if (c.next != Check::Next::GO_ON || REQUEST != REQ_CHANGE) return c;
  // A unit stays the item it was received as (it may have been sold as that item since), and a
  // line of loose stock does not become units: they need their serial numbers, which only a new
  // line's serialisation window takes.
  const PRIRecord stored = stored_record<PRIRecord>(f);
  if (stock::same_code(PRI.ITMCDGRP.view(), stored.ITMCDGRP.view())) return go_on();
  const char* why = !stored.SERIALNO.blank() ? kUnitKeepsItem : stock::serialised(ITM.SERIAL) ? kUnitsNeedNewLine : nullptr;
  if (!why) return go_on();
  keep_stored(f, PRI.ITMCDGRP);
  MESSAGE = why;
  f.show_message();
  return select(PRI.ITMCDGRP);
}

// Required: a line without a quantity would still set the item's costs and the vendor's price.
Check line_quantity(Form&) {
  if (PRI.QTY == 0) {
    BEEP();
    return select(PRI.QTY);
  }
  return go_on();
}

Check line_cost(Form&) {
  if (!item_serialised()) return go_on();
  if (REQUEST == REQ_ADD) {
    // Each unit is a line of its own, written by the serialisation window.
    int written = 0;
    const purchasing::Units units = purchasing::serialise_units(PRI.QTY, written);
    REQUEST = units == purchasing::Units::DONE || written > 0 ? 0 : REQ_ADD;
    return leave();
  }
  PRI.QTY = 1.0;  // a unit's line: only its cost changes
  DISPLAY();
  return go_on();
}

Form& line_form() {
  static Form f({
      .file = &files::PURITM,
      .screen = {.height = 7, .width = 59, .colour = 0x3F,
                 .items = {box(1, 1, 7, 59, DOUBLE),
                           text(2, 4, "Item Code     Item Name/Serial No.        Qty.   Rate"),
                           entry(5, 42),
                           entry(4, 3, PRI.ITMCDGRP, pic_text(12), UPPER, "INIITMCD"),
                           display(4, 17, ITM.DESC1, pic_text(25)),
                           display(5, 17, PRI.SERIALNO, pic_text(15)),
                           entry(5, 43, PRI.QTY, pic_num(7, 2, {.blank_zero = true}), INSERT | REQUIRED, "INIQTY"),
                           entry(5, 51, PRI.RATE, pic_num(7, 2), INSERT, "INIRATE"),
                           entry(5, 32), pause(5, 32, " ")}},
      .message_row = 1, .message_col = 15,
      .key_field = PRI.ITMCDGRP,
      .start_on_change = PRI.QTY,
      .checks = {{PRI.ITMCDGRP, line_item_code},
                 {PRI.QTY, line_quantity},
                 {PRI.RATE, line_cost}},
      .keys = {{F2, print_key(PrintHook::PURCHASE_LABEL)}},
      .before_wait = [](Form&) { show_item(); },
      .write = save_line,
      .help_line = " [F1 - Help]                  [Enter - Accept]                  [Esc - Exit]    ",
  });
  return f;
}

}  // namespace

void PURITMFRM() {
  Form& f = line_form();
  PRI.PURNO = PUR.PURNO;
  // A unit's line opens on its cost.
  f.set_start_on_change(REQUEST == REQ_CHANGE && !PRI.SERIALNO.blank() ? PRI.RATE : PRI.QTY);
  f.run();
}

}  // namespace tillmora
