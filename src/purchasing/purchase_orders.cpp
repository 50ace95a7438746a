/*
 * Keeps purchase orders: a list of orders opens the order form, and saving that form leads on to
 * the table of the order's lines, which has a small form of its own. The functions pass nothing to
 * each other as arguments; they work on the shared record buffers (PRO for the order, POI for a
 * line, TAX, VND and ITM for looked-up records) and on the global REQUEST, which says whether a
 * record is added, changed or deleted. The order must therefore be in PRO, and its tax record in
 * TAX, before the line table runs. Deleting an order takes its lines along in one unit of work.
 */
#include "purchasing/purchase_orders.h"

#include "documents/document.h"
#include "documents/headers.h"
#include "documents/lookups.h"
#include "documents/print_hooks.h"
#include "files/dates.h"
#include "files/records.h"
#include "masters/doc_numbers.h"
#include "masters/form.h"
#include "masters/items.h"
#include "masters/table.h"
#include "masters/tax.h"
#include "masters/vendors.h"
#include "purchasing/purchases.h"
#include "shell/frame.h"
#include "shell/globals.h"

namespace tillmora {

// The list runs in PRO_KEY order, so orders are grouped by completion flag first and sorted by
// number within each flag. The vendor's name is not part of the order: its column looks it up from
// PRO.VNDCD for each row drawn.
void POTBL() {
  static KeyTable t(files::PURORD, PRO_KEY, {
      .screen = {.row = 5, .col = 11, .height = 19, .width = 62, .colour = 0x1B, .help = "POTBL",
                 .items = {box(1, 1, 19, 62, DOUBLE),
                           text(2, 18, "P U R C H A S E   O R D E R S"),
                           text(4, 8, "Locate Completed Purchase Orders"), text(4, 40, "?"), text(4, 42, "Give"),
                           text(4, 47, "Y/N"),
                           text(6, 4, "P.O.#    Date    Vendor Company Name   Complete? Priority"),
                           text(7, 2, std::string(60, '-')),
                           text(16, 2, std::string(60, '-')),
                           text(17, 19, "F2"), text(17, 22, "- Print  Purchase Order")}},
      .list_row = 8, .list_col = 4, .list_width = 53, .rows = 8, .lines = 1,
      .columns = {column(0, 4, PRO.PONO, pic_num(6)), column(0, 11, PRO.DT, pic_date()),
                  column(0, 20, [] { return Value(lookups::vendor_company(PRO.VNDCD).substr(0, 30)); }, pic_text(30)),
                  column(0, 52, PRO.COMPLETED, pic_text(1)), column(0, 56, PRO.PRIORITY, pic_text(1))},
      // The flag is the first part of the key: "Y" finds the first completed order.
      .locator = Locator{1, 4, 52, [](const std::string& typed) {
                           // The typed letter replaces the flag, and the number goes to 0 so that
                           // the search starts ahead of every real number under that flag. Typing
                           // "Y" looks for Y/0 and so lands on the lowest numbered completed
                           // order; a number left over from the highlighted row would start the
                           // search in the middle of the group.
                           PRO.COMPLETED = typed;
                           PRO.PONO = 0;
                         }},
      .form = POFRM,
      .keys = {{F2, print_key(PrintHook::PURCHASE_ORDER)}, {ALT_P, toggle_print_to_screen, false}},
  });
  t.run();
}

// ---------------------------------------------------------------------------------------------
// The order form.

namespace {

// Every cycle: the names of the codes, blank (and the looked-up record cleared) when unknown.
void refresh_lookups() {
  // Besides the county name shown on the form, this read supplies TAX.TAXRATE, which the line
  // table uses for its totals. An unknown code clears the record, so no rate of an earlier order
  // lingers.
  read_or_clear(TAX_KEY, TAX.CD, PRO.TAXCD);
  read_or_clear(VND_KEY, VND.CD, PRO.VNDCD);
  DISPLAY();
}

// An order goes with its lines and gives back its number, as one unit of work, so that no line
// is ever left without its order.
void delete_order(const Form& f) {
  std::string failure;
  // Returning false from the function abandons the whole unit, and `failure` then receives the
  // text to show. The message waits until the unit has ended, so that no files are kept busy while
  // the operator reads it.
  const bool deleted = run_unit(
      {files::PURORD, files::POITM, files::PRMMST},
      [&f] {
        // The scan of the lines starts from the key in the POI buffer, so the order number has to
        // be there before document_lines is called.
        POI.PONO = PRO.PONO;
        // The loop works on record positions and reads each line again before erasing it. A line
        // that is read but cannot be erased fails the unit, which brings back the lines erased
        // before it.
        for (int32_t p : document_lines(files::POITM, POI_KEY, [] { return POI.PONO == PRO.PONO; }))
          if (files::POITM.get(p) == 0 && files::POITM.erase() != 0) return false;  // one gone already is skipped
        // The order is read again at the position where the form opened it, because the erase acts
        // on the record last read. If it can no longer be read, the unit fails and the lines stay
        // too.
        if (files::PURORD.get(f.opened_at()) != 0 || files::PURORD.erase() != 0) return false;
        // Done last, once the order is really erased, and inside the unit, so that a number never
        // becomes free while its order still stands.
        give_back_number(Counter::PONO, PRO.PONO);
        return true;
      },
      failure);
  if (!deleted) {
    STOP(failure);  // nothing of the order was deleted
    return;
  }
  // Zero marks the request as carried out. After a failure REQUEST keeps REQ_DELETE, which is how
  // the caller can tell the two apart, since save_order leaves the form in both cases.
  REQUEST = 0;
}

// A delete ends here without touching the lines table. An add or a change writes the order first
// and only then opens its lines, so that every line entered belongs to an order already on file.
Check save_order(Form& f) {
  if (REQUEST == REQ_DELETE) {
    delete_order(f);
    return leave();
  }
  // Any answer but GO_ON means the order was not written as it stands; it goes back to the form
  // unchanged and the line table is not opened.
  const Check written = write_header(f, PRO.PONO, Counter::PONO);
  if (written.next != Check::Next::GO_ON) return written;
  refresh_lookups();  // the line table expects the order's tax record
  // The line table starts in change mode even for a new order, whose record is now on file. The
  // table and its form use the same global REQUEST, so it is set to 0 afterwards whatever they
  // left in it.
  REQUEST = REQ_CHANGE;
  POITMTBL();
  REQUEST = 0;
  return leave();
}

// The form is built once and bound to the global buffers, so it shows whichever order is in PRO
// when it runs. The number's check only rejects zero and protects a stored number; whether the
// number is free is decided at the completion flag, when both parts of the key are known.
Form& order_form() {
  static Form f({
      .file = &files::PURORD,
      .screen = {.row = 1, .col = 1, .height = 14, .width = 80, .colour = 0x3F,
                 .items = {box(1, 1, 14, 80, DOUBLE), text(1, 25, "["), text(1, 58, "]"),
                           text(2, 27, "P U R C H A S E   O R D E R"),
                           entry(8, 59),
                           text(4, 10, "P.O.#      :"), entry(4, 22, PRO.PONO, pic_num(6), INSERT, "PROPONO"),
                           text(4, 53, "Date       :"), entry(4, 65, PRO.DT, pic_date(), INSERT, "PRODT"),
                           text(5, 10, "Tax Code   :"), text(5, 22, "["), text(5, 25, "]"),
                           entry(5, 23, PRO.TAXCD, pic_text(2), UPPER, "PROTAXCD"),
                           display(5, 27, TAX.COUNTYNM, pic_text(20)),
                           text(5, 53, "Ship & Hand:"), entry(5, 65, PRO.SHIPHAND, pic_num(6, 2), INSERT, "PROSHPHD"),
                           text(6, 10, "Vendor Ref#:"), entry(6, 22, PRO.WONO, pic_text(10), 0, "PROWONO"),
                           text(6, 53, "Complete?  :"), entry(6, 65, PRO.COMPLETED, pic_text(1), UPPER, "PROCOMP"),
                           text(7, 10, "Vendor Code:"), text(7, 22, "["), text(7, 29, "]"),
                           entry(7, 23, PRO.VNDCD, pic_text(6), UPPER, "PROVNDCD"),
                           display(7, 31, VND.CONM, pic_text(30)),
                           text(8, 10, "Vendor Ph# :"), display(8, 22, VND.WRKPHONE, pic_text(15)),
                           text(8, 53, "Priority   :"), entry(8, 65, PRO.PRIORITY, pic_text(1), 0, "PROPRIO"),
                           text(9, 34, "[ R E M A R K S ]"),
                           entry(10, 12, PRO.REMARK, pic_text(60), WORDWRAP, "PROREMRK"),
                           entry(11, 12, PRO.REMARK1, pic_text(60), WORDWRAP, "PROREMRK"),
                           entry(12, 12, PRO.REMARK2, pic_text(60), WORDWRAP, "PROREMRK"),
                           entry(9, 72), pause(9, 72, " ")}},
      .message_row = 1, .message_col = 27,
      .key_field = PRO.PONO,
      .start_on_change = PRO.DT,
      .checks = {{PRO.PONO, [](Form& f) -> Check {
                    // Zero is no order number; the locator of the order list also relies on it
                    // sorting below all the real ones.
                    if (PRO.PONO == 0) {
                      BEEP();
                      return select(PRO.PONO);
                    }
                    keep_stored(f, PRO.PONO);  // the number of a stored order ties its lines
                    return go_on();            // the number is tested with the completion flag
                  }},
                 {PRO.TAXCD, [](Form&) { return lookups::tax_code(PRO.TAXCD); }},
                 {PRO.COMPLETED, [](Form& f) -> Check {
                    // A blank flag becomes "N" before the key is tested, since it is part of that
                    // key and would otherwise be filed apart from the open orders.
                    if (PRO.COMPLETED.blank()) {
                      PRO.COMPLETED = "N";
                      DISPLAY(PRO.COMPLETED);
                    }
                    // An order number is unique only together with its completion flag.
                    const Check c = f.key_test(PRO_KEY, PRO.COMPLETED, false);
                    if (c.next != Check::Next::GO_ON) return c;
                    // This second test comes after the plain key test, because 120 with "N" and
                    // 120 with "Y" are different keys in PRO_KEY and the first test alone would
                    // not connect them. It answers null when the number may be used, otherwise the
                    // text to show.
                    if (const char* refused = orders::order_number_refused(PRO_KEY, PRO.COMPLETED, PRO.PONO,
                                                                           PRO.COMPLETED, PRO.PONO, f.position))
                      return orders::refuse(f, refused, PRO.COMPLETED);
                    // The priority field follows the flag on the screen, so the default is in
                    // place when the operator reaches it and can still be overtyped. A change
                    // keeps the stored priority.
                    if (REQUEST == REQ_ADD) {
                      PRO.PRIORITY = "1";
                      DISPLAY(PRO.PRIORITY);
                    }
                    return go_on();
                  }},
                 {PRO.VNDCD, [](Form&) { return lookups::vendor(PRO.VNDCD); }}},
      .keys = {{F2, print_key(PrintHook::PURCHASE_ORDER)}},
      .before_wait = [](Form&) { refresh_lookups(); },
      .write = save_order,
  });
  return f;
}

}  // namespace

// Date and number are filled in only for an add, before the form runs, and the operator may change
// both. In a change or delete they come from the stored order and must stay as read.
void POFRM() {
  if (REQUEST == REQ_ADD) {
    PRO.DT = today();
    PRO.PONO = propose_number(Counter::PONO);
  }
  order_form().run();
}

// ---------------------------------------------------------------------------------------------
// The order's lines.

namespace {

// The amount column and the subtotal both use this function, so the total shown always agrees with
// the rows above it.
double line_amount() { return extended_amount(POI.QTY, POI.RATE, 0); }

}  // namespace

void POITMTBL() {
  static ListTable* table = nullptr;
  // Both functions read PRO.PONO when they are called, not when the table is built: the first sets
  // where the order's lines begin, the second tells where they stop. That lets one static table
  // serve a different order on each call.
  static ListTable t(line_list(files::POITM, POI_KEY, [] { POI.PONO = PRO.PONO; }, [] { return POI.PONO == PRO.PONO; }),
                     {
                         .screen = {.row = 9, .col = 6, .height = 16, .width = 70, .colour = 0x1B, .help = "POITMTBL",
                                    .items = purchasing::with_totals_labels(
                                        10, {box(1, 1, 16, 70, DOUBLE),
                                             text(2, 4, "Item Code      Item Name                  Qty    Rate  Ext. Amt"),
                                             text(3, 2, std::string(68, '-')), text(10, 2, std::string(68, '-'))})},
                         .list_row = 4, .list_col = 3, .list_width = 67, .rows = 6, .lines = 1,
                         .columns = {column(0, 3, POI.ITMCDGRP, pic_text(12)),
                                     column(0, 17, [] { return item_name_of(POI.ITMCDGRP); }, pic_text(25)),
                                     column(0, 43, POI.QTY, pic_num(7, 2, {.sign = true})),
                                     column(0, 51, POI.RATE, pic_num(7, 2, {.sign = true})),
                                     column(0, 59, [] { return Value(line_amount()); }, pic_num(9, 2, {.sign = true}))},
                         .locator = Locator{},  // none: typed keys are ignored
                         .form = POITMFRM,
                         .keys = {{F2, print_key(PrintHook::PURCHASE_ORDER)}},
                         .pick_help = kLinesPickHelp,
                         .normal_help = kLinesNormalHelp,
                         // The order's amount is shown, never stored.
                         .before_wait =
                             [] {
                               // Runs before each wait for a key, so the totals follow every line
                               // added, changed or deleted. Tax rate and shipping come straight
                               // from the TAX and PRO buffers, which must still hold this order's
                               // records.
                               static LineSubtotal subtotal([] { return POI.PONO == PRO.PONO; }, line_amount);
                               purchasing::show_totals(table->def().screen, 59, 21,
                                                       document_totals(subtotal.of(*table), TAX.TAXRATE, PRO.SHIPHAND),
                                                       TAX.TAXRATE, PRO.SHIPHAND);
                             },
                     });
  // Must come before run(), because the totals function reaches the table through this pointer and
  // would find it null.
  table = &t;
  t.run();
}

namespace {

void show_item() {
  read_or_clear(ITM_KEY, ITM.CDGRP, POI.ITMCDGRP);
  DISPLAY();
}

}  // namespace

// The available quantity is read from the item record for display only. An unknown item code
// clears that record, so name and stock go blank instead of showing the previous item's.
void POITMFRM() {
  static Form f({
      .file = &files::POITM,
      .screen = {.height = 7, .width = 78, .colour = 0x3F,
                 .items = {box(1, 1, 7, 78, DOUBLE), text(2, 53, "Quantity"),
                           text(3, 10, "Item Code      Item Name              Availbl Ordered   Rate"),
                           entry(5, 55),
                           entry(5, 9, POI.ITMCDGRP, pic_text(12), UPPER, "INIITMCD"),
                           display(5, 23, ITM.DESC1, pic_text(25)),
                           display(5, 50, ITM.QTYBAL, pic_num(5, 0, {.sign = true})),
                           entry(5, 57, POI.QTY, pic_num(7, 2), INSERT, "INIQTY"),
                           entry(5, 65, POI.RATE, pic_num(7, 2), INSERT, "INIRATE"),
                           entry(5, 72), pause(5, 72, " ")}},
      .message_row = 1, .message_col = 26,
      .key_field = POI.ITMCDGRP,
      .start_on_change = POI.ITMCDGRP,
      // Nothing but the code comes from the item: the cost is typed, and any quantity may be
      // ordered whatever the stock.
      .checks = {{POI.ITMCDGRP, [](Form&) { return code_on_file(POI.ITMCDGRP, ITM_KEY, ITM.CDGRP, ITMTBL); }}},
      .keys = {{F2, print_key(PrintHook::PURCHASE_ORDER)}},
      .before_wait = [](Form&) { show_item(); },
  });
  // Stands outside the static form's set-up so that it happens on every call; a line entered now
  // is tied to the order in PRO and not to the one the form was first opened for.
  POI.PONO = PRO.PONO;
  f.run();
}

}  // namespace tillmora
