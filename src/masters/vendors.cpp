/*
 * Lists the vendors in VND_KEY order, two screen lines to a record, and edits one at a time in a
 * form. VNDTBL gives VNDFRM to the engine as its update form, and the locator, the columns and the
 * form's entries all work on the VND buffer. Both objects are static, so their declarations are
 * evaluated on the first call only and reused afterwards.
 */
#include "masters/vendors.h"

#include "files/records.h"
#include "masters/form.h"
#include "masters/table.h"
#include "shell/globals.h"

namespace tillmora {

void VNDTBL() {
  static KeyTable t(files::VNDMST, VND_KEY, {
      .screen = {.row = 1, .col = 1, .height = 20, .width = 80, .colour = 0x1B, .help = "VNDTBL",
                 .items = {box(1, 1, 20, 80, DOUBLE),
                           text(2, 34, "V E N D O R S"),
                           text(3, 25, "Locate for Vendor Code"),
                           text(4, 3, "Vendor"), text(5, 3, "Code"),
                           text(4, 12, "Contact Name &"), text(5, 12, "Company Name"),
                           text(4, 47, "Phone# &"), text(5, 47, "Fax No."),
                           text(5, 65, "Ext."),
                           box(6, 2, 1, 78)}},
      .list_row = 7, .list_col = 3, .list_width = 73, .rows = 6, .lines = 2,
      .columns = {column(0, 3, VND.CD, pic_text(6)), column(0, 12, VND.NAME, pic_text(30)),
                  column(0, 47, VND.WRKPHONE, pic_text(15)), column(0, 65, VND.EXT, pic_text(4)),
                  column(1, 12, VND.CONM, pic_text(30)), column(1, 47, VND.FAXNO, pic_text(15))},
      .locator = text_locator(VND.CD, 6, 3, 48),
      .form = VNDFRM,
  });
  t.run();
}

void VNDFRM() {
  // Only the code and the name are REQUIRED, and only the code has a check, the key test on
  // VND_KEY. The code is six characters wide here, in the locator above and in the vendor code
  // entries of the price and payment forms, so a different width has to be carried through all of
  // them.
  static Form f({
      .file = &files::VNDMST,
      .screen = {.row = 3, .col = 8, .height = 18, .width = 66, .colour = 0x3F,
                 .items = {box(1, 1, 18, 66, DOUBLE),
                           text(2, 23, "V E N D O R    F O R M"),
                           text(3, 18, "["), text(3, 49, "]"),
                           entry(3, 55),
                           text(5, 3, "Vendor Code   :"), entry(5, 19, VND.CD, pic_text(6), UPPER | REQUIRED, "VNDCD"),
                           text(7, 3, "Name          :"), entry(7, 19, VND.NAME, pic_text(30), REQUIRED, "VNDNAME"),
                           text(8, 3, "Company       :"), entry(8, 19, VND.CONM, pic_text(30), 0, "VNDCONM"),
                           text(9, 3, "Address       :"), entry(9, 19, VND.ADD1, pic_text(30), 0, "VNDADD"),
                           text(10, 3, "Address       :"), entry(10, 19, VND.ADD2, pic_text(30), 0, "VNDADD"),
                           text(11, 3, "City          :"), entry(11, 19, VND.CITY, pic_text(15), 0, "VNDCITY"),
                           text(11, 36, "State :"), entry(11, 44, VND.STATE, pic_text(2), UPPER, "VNDSTATE"),
                           text(11, 48, "Zip :"), entry(11, 54, VND.ZIP, pic_text(10), 0, "VNDZIP"),
                           text(13, 3, "Phone#        :"), entry(13, 19, VND.WRKPHONE, pic_text(15), 0, "VNDPHONE"),
                           text(13, 37, "Extension :"), entry(13, 49, VND.EXT, pic_text(4), 0, "VNDEXT"),
                           text(14, 3, "Alternate Ph# :"), entry(14, 19, VND.ALTPHONE, pic_text(15), 0, "VNDALTPH"),
                           text(14, 37, "Terms Net :"), entry(14, 49, VND.PAYTERM, pic_num(3), 0, "VNDTERMS"),
                           text(14, 53, "days"),
                           text(15, 3, "Fax No.       :"), entry(15, 19, VND.FAXNO, pic_text(15), 0, "VNDFAX"),
                           text(16, 3, "Our Reference :"), entry(16, 19, VND.OURNO, pic_text(10), 0, "VNDOURNO"),
                           entry(16, 60), pause(16, 60, " ")}},
      .message_row = 3, .message_col = 19,
      .checks = {{VND.CD, [](Form& f) { return f.key_test(VND_KEY, VND.CD); }}},
  });
  f.run();
}

}  // namespace tillmora
