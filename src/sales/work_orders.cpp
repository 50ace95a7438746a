/*
 * Records repair work: a header with customer, items received, problems and solutions, followed by
 * a list of parts. WOITM lists the work orders and opens WOFRM, whose save passes WOITMTBL to
 * save_header; that table in turn opens WOITMFRM for a single part. The steps share the global
 * buffers WOR, WOI, CST and ITM, and parts belong to a work order through WONO, so WOR must stay
 * on the current order while its parts are handled.
 */
#include "sales/work_orders.h"

#include <string>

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
#include "sales/quotations.h"
#include "shell/frame.h"
#include "shell/globals.h"

namespace tillmora {

namespace {

// Built on first use and reused for later orders; its callbacks look at WOR and CST when they run.
// The customer's name and phone numbers are display fields taken from CST, so that buffer has to
// follow the customer code. A change starts at the date because the number is fixed once stored.
Form& work_order_form() {
  static Form f({
      .file = &files::WORKORD,
      .screen = {.row = 1, .col = 1, .height = 24, .width = 80, .colour = 0x3F, .help = "WOFRM",
                 .items = {text(1, 27, "W O R K   O R D E R   F O R M"), text(2, 25, "["), text(2, 56, "]"),
                           entry(9, 59),
                           text(4, 11, "W.O.#     :"), entry(4, 23, WOR.WONO, pic_num(6), INSERT, "WORWONO"),
                           text(4, 51, "Date   :"), entry(4, 60, WOR.DT, pic_date(), INSERT, "WORDT"),
                           text(5, 11, "Start Time:"), entry(5, 23, WOR.TIMESTART, pic_text(5), 0, "WORTMST"),
                           text(5, 51, "Due On :"), entry(5, 60, WOR.DUEON, pic_text(10), 0, "WORDUEON"),
                           text(6, 11, "End Time  :"), entry(6, 23, WOR.TIMEEND, pic_text(5), 0, "WORTMENE"),
                           text(6, 43, "Technician Name:"), entry(6, 60, WOR.TECHNM, pic_text(3), UPPER, "WORTECNM"),
                           text(7, 11, "Cust.Code :"), entry(7, 23, WOR.CSTCD, pic_text(6), UPPER, "WORCSTCD"),
                           text(7, 31, "Cust.Name :"), display(7, 43, CST.NAME, pic_text(30)),
                           text(8, 11, "Complete? :"), entry(8, 23, WOR.COMPLETED, pic_text(1), UPPER, "WORCOMP"),
                           text(8, 29, "Work Phone# :"), display(8, 43, CST.WRKPHONE, pic_text(15)),
                           text(9, 11, "Priority  :"), entry(9, 23, WOR.PRIORITY, pic_text(1), UPPER, "PRIORITY"),
                           text(9, 29, "Home Phone# :"), display(9, 43, CST.HOMEPHONE, pic_text(15)),
                           text(13, 1, std::string(80, '-')), text(13, 25, "[ I T E M S   R E C E I V E D ]"),
                           entry(14, 11, WOR.ITMRECD1, pic_text(60), WORDWRAP, "WORITREC"),
                           entry(15, 11, WOR.ITMRECD2, pic_text(60), WORDWRAP, "WORITREC"),
                           entry(16, 11, WOR.ITMRECD3, pic_text(60), WORDWRAP, "WORITREC"),
                           text(17, 1, std::string(80, '-')), text(17, 30, "[ P R O B L E M S ]"),
                           entry(18, 11, WOR.PROBLEM1, pic_text(60), WORDWRAP, "WORPROB"),
                           entry(19, 11, WOR.PROBLEM2, pic_text(60), WORDWRAP, "WORPROB"),
                           entry(20, 11, WOR.PROBLEM3, pic_text(60), WORDWRAP, "WORPROB"),
                           text(21, 1, std::string(80, '-')), text(21, 29, "[ S O L U T I O N S ]"),
                           entry(22, 11, WOR.SOLUTION1, pic_text(60), WORDWRAP, "WORSOLN"),
                           entry(23, 11, WOR.SOLUTION2, pic_text(60), WORDWRAP, "WORSOLN"),
                           entry(24, 11, WOR.SOLUTION3, pic_text(60), WORDWRAP, "WORSOLN"),
                           entry(19, 71), pause(19, 71, " ")}},
      .message_row = 2, .message_col = 26,
      .key_field = WOR.WONO,
      .start_on_change = WOR.DT,
      // The number of a stored work order ties its parts: it stays.
      .checks = {{WOR.WONO, [](Form& f) { return document_number(f, WOR.WONO, WOR_KEY); }},
                 {WOR.CSTCD, [](Form&) { return lookups::customer(WOR.CSTCD); }},
                 {WOR.COMPLETED, [](Form&) -> Check {
                    // Noted before the flag check, which is handed the field itself; afterwards
                    // the field might no longer show that it was blank.
                    const bool blank = WOR.COMPLETED.blank();
                    // A refused flag returns here, before the priority is touched.
                    if (Check c = orders::completion_flag(WOR.COMPLETED); c.next != Check::Next::GO_ON) return c;
                    // A stored order with a flag already filled in keeps its priority: flag N with
                    // priority 3 stays at 3. If the flag was blank, or the order is new, the
                    // priority becomes 1.
                    if (blank || REQUEST == REQ_ADD) WOR.PRIORITY = "1";  // its own field may change it afterwards
                    DISPLAY(WOR.PRIORITY);
                    return go_on();
                  }}},
      .keys = {{F2, print_key(PrintHook::WORK_ORDER)}},
      .before_wait =
          [](Form&) {
            // Run before the form waits for input, so the name and phones on screen belong to
            // WOR.CSTCD and not to a customer read earlier for another record.
            read_or_clear(CST_KEY, CST.CD, WOR.CSTCD);
            DISPLAY();
          },
      .write =
          [](Form& f) {
            // The priority can be blanked in its own field after the completion check has set it,
            // so the default is applied once more, ahead of the write.
            if (WOR.PRIORITY.blank()) WOR.PRIORITY = "1";
            // Passes the work order number with its counter, the parts file with its key and
            // linking field, and the parts table. Unlike a sales order, it has no lines to copy in
            // from elsewhere.
            return save_header(f, {WOR.WONO, Counter::WONO, files::WOITM, WOI_KEY, WOI.WONO}, WOITMTBL);
          },
  });
  return f;
}

// Form for one part, working on WOI, with ITM supplying the description. It takes a code and a
// quantity and no price. The owning work order isn't a field on the screen; before_write sets it
// from WOR.
Form& part_form() {
  static Form f({
      .file = &files::WOITM,
      .screen = {.row = 16, .col = 1, .height = 6, .width = 80, .colour = 0x3F, .help = "WOITMFRM",
                 .items = {box(1, 1, 6, 80, DOUBLE),
                           text(3, 4, "Item Code          Item Name            Qty."),
                           entry(5, 52),
                           entry(5, 4, WOI.ITMCDGRP, pic_text(12), UPPER, "INIITMCD"),
                           display(5, 23, ITM.DESC1, pic_text(19)),
                           entry(5, 43, WOI.QTY, pic_num(7, 2), INSERT, "INIQTY"),
                           entry(5, 52), pause(5, 52, " ")}},
      .message_row = 1, .message_col = 25,
      .checks = {{WOI.ITMCDGRP, [](Form&) -> Check {
                    // The typed code goes into the item buffer because the lookup searches by
                    // ITM_KEY, with ITMTBL as the table to pick from. If that yields no item, the
                    // cursor returns to the code, so a part can't pass this check without one.
                    ITM.CDGRP = WOI.ITMCDGRP;
                    if (!lookup_or_pick(ITM_KEY, ITMTBL)) return select(WOI.ITMCDGRP);
                    // Copied back because the item picked may differ from what was typed: if AB
                    // was typed and AB100 picked, the part must store AB100.
                    WOI.ITMCDGRP = ITM.CDGRP;
                    DISPLAY();
                    return go_on();
                  }}},
      .keys = {{F2, print_key(PrintHook::WORK_ORDER)}},
      .before_wait =
          [](Form&) {
            // Brings ITM in line with the part's code before the wait, so the description shown
            // isn't that of an item read earlier, for instance while the parts table was drawn.
            read_or_clear(ITM_KEY, ITM.CDGRP, WOI.ITMCDGRP);
            DISPLAY();
          },
      // The part is written as it stands: parts move no stock.
      .before_write = [](Form&) { WOI.WONO = WOR.WONO; },
  });
  return f;
}

}  // namespace

// Lists the work orders themselves, despite sharing its name with the parts file files::WOITM; the
// parts are listed by WOITMTBL. Rows come from WORKORD in WOR_COMPKEY order, and the customer name
// is looked up from the code in each row. WOFRM is the form it opens, working on the WOR buffer
// that the columns also use.
void WOITM() {
  static KeyTable t(files::WORKORD, WOR_COMPKEY, {
      .screen = {.row = 1, .col = 1, .height = 20, .width = 80, .colour = 0x1B, .help = "WOITM",
                 .items = {text(2, 31, "W O R K  O R D E R S"),
                           text(4, 7, "W.O.#         Date      Customer Name               Complete?   Priority"),
                           text(5, 1, std::string(80, '-')),
                           text(18, 36, "F2 - Print")}},
      .list_row = 6, .list_col = 1, .list_width = 80, .rows = 10, .lines = 1,
      .columns = {column(0, 7, WOR.WONO, pic_num(6)), column(0, 20, WOR.DT, pic_date()),
                  column(0, 30, [] { return lookups::customer_name(WOR.CSTCD); }, pic_text(30)),
                  column(0, 65, WOR.COMPLETED, pic_text(1)), column(0, 75, WOR.PRIORITY, pic_text(1))},
      .locator = Locator{},  // none: typed keys are ignored
      .form = WOFRM,
      .keys = {{F2, print_key(PrintHook::WORK_ORDER)}, {ALT_P, toggle_print_to_screen, false}},
  });
  t.run();
}

// Prepares a new work order before the form is shown: today's date and a proposed number, which is
// still an open field. CST is emptied because its name and phones are on the screen and would
// otherwise be those of the last customer read. For other requests WOR must already hold the
// stored order.
void WOFRM() {
  if (REQUEST == REQ_ADD) {
    CLEAR(CST);  // no customer shown yet
    WOR.DT = today();
    WOR.WONO = propose_number(Counter::WONO);
  }
  work_order_form().run();
}

// Shows the parts of the order in WOR. The table is static, yet it suits whichever order is
// current, because its callbacks read WOR.WONO at the time they are called and don't keep the
// number from the first use.
void WOITMTBL() {
  // The first callback sets the number from which the list starts and the second tells whether a
  // line still belongs. For work order 57, lines with WONO 57 are accepted and a line of 58 is
  // not, so neighbouring orders in the same file stay out of the list.
  static ListTable t(line_list(files::WOITM, WOI_KEY, [] { WOI.WONO = WOR.WONO; }, [] { return WOI.WONO == WOR.WONO; }),
                     {
                         // As tall as the work order form, which it covers; the part form stands in its lower half.
                         .screen = {.row = 1, .col = 1, .height = 24, .width = 80, .colour = 0x1B, .help = "WOITMTBL",
                                    .items = {box(1, 1, 24, 80, DOUBLE),
                                              text(3, 13, "Item Code     Item Name                 Qty."),
                                              text(4, 2, std::string(78, '-')), text(12, 2, std::string(78, '-')),
                                              text(13, 32, "F2 - Print Record")}},
                         .list_row = 5, .list_col = 2, .list_width = 78, .rows = 7, .lines = 1,
                         .columns = {column(0, 12, WOI.ITMCDGRP, pic_text(12)),
                                     column(0, 25,
                                            [] { return item_name_of(WOI.ITMCDGRP); },
                                            pic_text(25)),
                                     column(0, 51, WOI.QTY, pic_num(7, 2))},
                         .locator = Locator{},  // none: typed keys are ignored
                         .form = WOITMFRM,
                         .keys = {{F2, print_key(PrintHook::WORK_ORDER), false}},
                         .pick_help = kLinesPickHelp,
                         .normal_help = kLinesNormalHelp,
                     });
  t.run();
}

// Ties the part to the current work order before the form opens. The form's before_write sets the
// same number again, so the stored part follows WOR even if the WOI buffer was changed in between.
// WOR must therefore hold the owning order until the part is written.
void WOITMFRM() {
  WOI.WONO = WOR.WONO;
  part_form().run();
}

}  // namespace tillmora
