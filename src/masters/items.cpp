#include "masters/items.h"

#include <cstring>
#include <string>

#include "files/records.h"
#include "maintenance/books_check.h"
#include "masters/form.h"
#include "masters/serials.h"
#include "masters/table.h"
#include "shell/globals.h"

namespace tillmora {

// A stock that has gone below zero shows its minus sign.
static Picture quantity_on_hand() { return pic_num(5, 0, {.sign = true}); }

// The quantity on hand set in this form is stock that no document moved: the item's opening
// stock, kept as a note beside the items (the sum of every change made here) and written with the
// item, so that the check of the books can tell it from what the documents moved. A deleted
// item's note goes with it.
static int record_opening_stock(Form& f) {
  KeyedFile& items = files::ITMMST;
  const int32_t at = REQUEST == REQ_ADD ? items.pointer() : REQUEST == REQ_CHANGE ? f.position : f.opened_at();
  const std::string note = books::opening_stock_note(at);
  int64_t delta = 0;
  if (REQUEST == REQ_DELETE) {
    delta = -items.note(note);
  } else {
    ITMRecord stored{};
    if (REQUEST == REQ_CHANGE) std::memcpy(&stored, f.saved.data(), sizeof stored);
    delta = static_cast<int64_t>(ITM.QTYBAL) - stored.QTYBAL;
  }
  return delta == 0 ? 0 : items.add_to_note(note, delta);
}

void ITMTBL() {
  static KeyTable t(files::ITMMST, ITM_KEY, {
      .screen = {.row = 2, .col = 7, .height = 18, .width = 68, .colour = 0x1B, .help = "ITMTBL",
                 .items = {box(1, 1, 18, 68, DOUBLE),
                           text(2, 25, "I T E M S   L I S T"),
                           text(3, 19, "Enter Item Locator"),
                           text(4, 5, "Item Code"), text(4, 24, "Item Name"), text(4, 42, "Qty Bal  S. Rate  Disc"),
                           box(5, 2, 1, 66)}},
      .list_row = 6, .list_col = 2, .list_width = 66, .rows = 12, .lines = 1,
      .columns = {column(0, 3, ITM.CDGRP, pic_text(12)), column(0, 17, ITM.DESC1, pic_text(25)),
                  column(0, 43, ITM.QTYBAL, quantity_on_hand()), column(0, 51, ITM.RATE, pic_num(7, 2)),
                  column(0, 60, ITM.DISC, pic_num(5, 2))},
      .locator = text_locator(ITM.CDGRP, 12, 3, 38),
      .form = ITMFRM,
  });
  t.run();
}

void ITMFRM() {
  static Form f({
      .file = &files::ITMMST,
      .screen = {.row = 6, .col = 2, .height = 13, .width = 78, .colour = 0x3F,
                 .items = {box(1, 1, 13, 78, DOUBLE),
                           text(2, 31, "I T E M    F O R M"),
                           text(3, 24, "["), text(3, 55, "]"),
                           entry(3, 55),
                           text(5, 7, "Item Code  :"), entry(5, 20, ITM.CDGRP, pic_text(12), UPPER | REQUIRED, "ITMCDGRP"),
                           text(6, 7, "Item Name  :"), entry(6, 20, ITM.DESC1, pic_text(25), 0, "ITMDESC"),
                           text(8, 28, "Qty Balance  :"), entry(8, 43, ITM.QTYBAL, quantity_on_hand(), 0, "ITMQTYBA"),
                           text(8, 49, "Recent Cost  :"), entry(8, 64, ITM.RECNTCOST, pic_num(7, 2), 0, "ITMRCOST"),
                           text(9, 7, "S. Rate :"), entry(9, 17, ITM.RATE, pic_num(7, 2), 0, "ITMRATE"),
                           text(9, 28, "Reorder Level:"), entry(9, 43, ITM.ROL, pic_num(5), 0, "ITMROL"),
                           text(9, 49, "Average Cost :"), entry(9, 64, ITM.AVGCOST, pic_num(7, 2), 0, "ITMACOST"),
                           text(10, 7, "Disc %  :"), entry(10, 17, ITM.DISC, pic_num(5, 2), 0, "ITMDISC"),
                           text(10, 28, "Max. Stock   :"), entry(10, 43, ITM.MAXSTOCK, pic_num(5), 0, "ITMMAXST"),
                           text(10, 49, "Last Sold  On:"), entry(10, 64, ITM.LASTMOVEDON, pic_date(), 0, "ITMLMON"),
                           text(11, 8, "Serialised? Y/N :"), entry(11, 26, ITM.SERIAL, pic_text(1), UPPER, "ITMSERIA"),
                           text(11, 28, "Reorder Qty  :"), entry(11, 43, ITM.EOQ, pic_num(5), 0, "ITMEOQ"),
                           text(11, 49, "Last Qty Sold:"), entry(11, 64, ITM.LASTMOVEDQTY, pic_num(5), 0, "ITMLMQTY"),
                           // Inside the date field: the confirmation shows no prompt of its own.
                           entry(10, 69), pause(10, 69, "")}},
      .message_row = 3, .message_col = 25,
      .start_on_change = ITM.DESC1,
      .checks = {{ITM.CDGRP, [](Form& f) { return f.key_test(ITM_KEY, ITM.CDGRP); }}},
      .before_write = [](Form&) {
        if (ITM.SERIAL.blank()) ITM.SERIAL = "N";
      },
      // The item's serial numbers after every add, change and delete (the serial table does not
      // open for an item that is not serialised).
      .after_write = [](Form&) {
        REQUEST = REQ_CHANGE;
        SERIALTBL();
        REQUEST = 0;
      },
      .with_write = record_opening_stock,
  });
  f.run();
}

}  // namespace tillmora
