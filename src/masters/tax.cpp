/*
 * Lists the tax records in TAX_KEY order, eleven to a page, and edits one at a time in a form. The
 * table hands TAXFRM to the engine as its update form, so both work on the one TAX buffer: the
 * columns draw from it and the form's entries write into it. Each object is built on the first
 * call and kept for later ones.
 */
#include "masters/tax.h"

#include "files/records.h"
#include "masters/form.h"
#include "masters/table.h"

namespace tillmora {

void TAXTBL() {
  static KeyTable t(files::TAXMST, TAX_KEY, {
      .screen = {.row = 5, .col = 18, .height = 17, .width = 46, .colour = 0x1B, .help = "TAXTBL",
                 .items = {box(1, 1, 17, 46, DOUBLE),
                           text(2, 14, "T A X   M A S T E R"),
                           text(4, 4, "Code"), text(4, 10, "County Name"), text(4, 34, "Tax Rate"),
                           box(5, 2, 1, 44)}},
      .list_row = 6, .list_col = 3, .list_width = 42, .rows = 11, .lines = 1,
      .columns = {column(0, 5, TAX.CD, pic_text(2)), column(0, 10, TAX.COUNTYNM, pic_text(20)),
                  column(0, 36, TAX.TAXRATE, pic_num(5, 2))},
      .locator = Locator{},  // none: typed keys are ignored
      .form = TAXFRM,
  });
  t.run();
}

void TAXFRM() {
  // The key test hangs on the code entry alone; the county name and rate have no check here. A
  // change starts at the county name, the entry after the code.
  static Form f({
      .file = &files::TAXMST,
      .screen = {.row = 8, .col = 10, .height = 10, .width = 60, .colour = 0x3F,
                 .items = {box(1, 1, 10, 60, DOUBLE),
                           text(2, 23, "T A X    F O R M"),
                           text(3, 14, "["), text(3, 45, "]"),
                           entry(3, 50),
                           text(5, 12, "Tax Code :"), entry(5, 23, TAX.CD, pic_text(2), UPPER, "TAXCD"),
                           text(6, 10, "Description:"), entry(6, 23, TAX.COUNTYNM, pic_text(20), 0, "TAXDESC"),
                           text(7, 12, "Tax Rate :"), entry(7, 23, TAX.TAXRATE, pic_num(5, 2), 0, "TAXRATE"),
                           entry(7, 55), pause(7, 55, " ")}},
      .message_row = 3, .message_col = 15,
      .start_on_change = TAX.COUNTYNM,
      .checks = {{TAX.CD, [](Form& f) { return f.key_test(TAX_KEY, TAX.CD); }}},
  });
  f.run();
}

}  // namespace tillmora
