/*
 * Keeps the prices that vendors quote for items, through two tables over one file and a form they
 * share. VNDITMTBL goes through VNDITM by VNI_VNDKEY and ITMVNDTBL by VNI_ITMKEY, and both open
 * VNDITMFRM on the VNI buffer. The names beside the codes are looked up in VNDMST and ITMMST from
 * the codes in that buffer, for the rows of the tables and on each turn of the form.
 */
#include "masters/vendor_items.h"

#include <string>

#include "documents/print_hooks.h"
#include "files/dates.h"
#include "files/records.h"
#include "masters/form.h"
#include "masters/items.h"
#include "masters/table.h"
#include "masters/vendors.h"
#include "shell/frame.h"
#include "shell/globals.h"

namespace tillmora {

namespace {

// A field of the vendor that the price in the VNI buffer names, blank when there is no such
// vendor. The vendor buffer is left as it was: the rows and the form only show the name.
template <std::size_t N>
std::string vendor_text(Text<N> VNDRecord::*field) {
  // The field is copied into a std::string inside the lambda, because VND gets its former contents
  // back before the caller sees the result. The member pointer lets one lookup serve both names:
  // VNDITMTBL asks for NAME, while the item table and the form ask for CONM.
  return keeping_buffer(files::VNDMST, [&] {
    VND.CD = VNI.VNDCD;
    return files::VNDMST.get(VND_KEY) == 0 ? (VND.*field).str() : std::string();
  });
}

// The name of the item the price in the VNI buffer names, blank when there is no such item.
std::string item_name() {
  return keeping_buffer(files::ITMMST, [] {
    ITM.CDGRP = VNI.ITMCDGRP;
    return files::ITMMST.get(ITM_KEY) == 0 ? ITM.DESC1.str() : std::string();
  });
}

// F2 keeps the default needs_record, so the highlighted price is in the buffer when the print hook
// starts. Alt_P passes false, since switching the print target concerns no record.
std::vector<TableKey> price_list_keys(PrintHook list) {
  return {{F2, print_key(list)},
          {ALT_P, toggle_print_to_screen, false}};
}

// What the form shows beside the codes.
Text<30> g_vendor_company;
// The static form keeps referring to these two fields between calls, so they must outlive
// VNDITMFRM; its before_wait refills them.
Text<25> g_item_name;

}  // namespace

void VNDITMTBL() {
  // The two names are functions because VNI has no such fields; they rely on the row's own record
  // being in the buffer when the engine asks for the value. Nine rows from window row 7 end at row
  // 15, just above the rule on row 16, so a change of the row count has to move the rule and the
  // F2 line too.
  static KeyTable t(files::VNDITM, VNI_VNDKEY, {
      .screen = {.row = 1, .col = 1, .height = 18, .width = 80, .colour = 0x1B, .help = "VNDITTBL",
                 .items = {box(1, 1, 18, 80, DOUBLE),
                           text(2, 19, "V E N D O R - Q U O T E S   R E C E I V E D"),
                           text(3, 25, "Locate for Vendor Code"),
                           text(4, 3, "Vendor"), text(5, 3, "Code"),
                           text(5, 11, "Vendor Name"), text(5, 34, "Item Name"),
                           text(5, 64, "Price"), text(5, 71, "Date"),
                           box(6, 2, 1, 78),
                           box(16, 2, 1, 78),
                           text(17, 3, "F2 - Print  Vendor's item price list")}},
      .list_row = 7, .list_col = 3, .list_width = 76, .rows = 9, .lines = 1,
      .columns = {column(0, 3, VNI.VNDCD, pic_text(6)),
                  column(0, 11, [] { return Value(vendor_text(&VNDRecord::NAME)); }, pic_text(22)),
                  column(0, 34, [] { return Value(item_name()); }, pic_text(25)),
                  column(0, 61, VNI.RATE, pic_num(8, 2)), column(0, 71, VNI.DT, pic_date())},
      .locator = text_locator(VNI.VNDCD, 6, 3, 48),
      .form = VNDITMFRM,
      .keys = price_list_keys(PrintHook::VENDOR_PRICE_LIST),
  });
  t.run();
}

void ITMVNDTBL() {
  // Eleven rows from window row 7 end at row 17, above the rule on row 18. The locator fills the
  // item code, twelve characters wide, to go with the item key.
  static KeyTable t(files::VNDITM, VNI_ITMKEY, {
      .screen = {.row = 1, .col = 1, .height = 20, .width = 80, .colour = 0x1B, .help = "ITMVNTBL",
                 .items = {box(1, 1, 20, 80, DOUBLE),
                           text(2, 18, "I T E M - W I S E   V E N D O R S '   L I S T"),
                           text(3, 25, "Locate for Item Code"),
                           text(5, 3, "Item Code"), text(5, 17, "Vendor Company"),
                           text(5, 57, "Price"), text(5, 66, "Date"),
                           box(6, 2, 1, 78),
                           box(18, 2, 1, 78),
                           text(19, 3, "F2 - Print  Item's vendor price list")}},
      .list_row = 7, .list_col = 3, .list_width = 76, .rows = 11, .lines = 1,
      .columns = {column(0, 3, VNI.ITMCDGRP, pic_text(12)),
                  column(0, 17, [] { return Value(vendor_text(&VNDRecord::CONM)); }, pic_text(30)),
                  column(0, 54, VNI.RATE, pic_num(8, 2)), column(0, 66, VNI.DT, pic_date())},
      .locator = text_locator(VNI.ITMCDGRP, 12, 3, 46),
      .form = VNDITMFRM,
      .keys = price_list_keys(PrintHook::ITEM_VENDOR_LIST),
  });
  t.run();
}

void VNDITMFRM() {
  static Form f({
      .file = &files::VNDITM,
      .screen = {.row = 7, .col = 8, .height = 11, .width = 66, .colour = 0x3F,
                 .items = {box(1, 1, 11, 66, DOUBLE),
                           text(2, 17, "V E N D O R  - I T E M    F O R M"),
                           text(3, 18, "["), text(3, 49, "]"),
                           entry(3, 55),
                           text(5, 4, "Vendor Code:"), entry(5, 17, VNI.VNDCD, pic_text(6), UPPER, "VNIVND"),
                           display(5, 26, g_vendor_company, pic_text(30)),
                           text(6, 4, "Item Code  :"), entry(6, 17, VNI.ITMCDGRP, pic_text(12), UPPER, "VNIITEM"),
                           display(6, 31, g_item_name, pic_text(25)),
                           text(8, 4, "Cost       :"), entry(8, 17, VNI.RATE, pic_num(7, 2), 0, "VNIRATE"),
                           text(8, 31, "Date:"), entry(8, 37, VNI.DT, pic_date(), 0, "VNIDATE"),
                           entry(8, 60), pause(8, 60, " ")}},
      .message_row = 3, .message_col = 19,
      .checks = {{VNI.VNDCD, [](Form&) { return code_on_file(VNI.VNDCD, VND_KEY, VND.CD, VNDTBL); }},
                 {VNI.ITMCDGRP, [](Form& f) -> Check {
                    // Whatever code_on_file decides other than GO_ON is returned at once, so the
                    // key test runs only for an item code that passed. The pair is tested here and
                    // not at the vendor code because the item is entered second, when both halves
                    // are filled.
                    if (Check c = code_on_file(VNI.ITMCDGRP, ITM_KEY, ITM.CDGRP, ITMTBL); c.next != Check::Next::GO_ON)
                      return c;
                    // One price per vendor and item.
                    return f.key_test(VNI_VNDKEY, VNI.VNDCD, false);
                  }},
                 {VNI.RATE, [](Form&) -> Check {
                    // A new price is dated today as the cost is passed, and the date entry that
                    // follows lets the operator alter it. A change skips this, so the stored date
                    // stays until it is edited.
                    if (REQUEST == REQ_ADD) {
                      VNI.DT = today();
                      DISPLAY(VNI.DT);
                    }
                    return go_on();
                  }}},
      .before_wait = [](Form&) {
        // Looked up again on each turn, so the names follow a code just typed or picked. Both must
        // be set before DISPLAY, which would otherwise show the names of the previous codes.
        g_vendor_company = vendor_text(&VNDRecord::CONM);
        g_item_name = item_name();
        DISPLAY();
      },
  });
  f.run();
}

}  // namespace tillmora
