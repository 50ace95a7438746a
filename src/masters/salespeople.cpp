/*
 * Shows the salespeople in a table and edits one record at a time in a form that the table is
 * given to open. Both work on the same SLM record buffer: the table's columns show it and the
 * form's entries edit it.
 */
#include "masters/salespeople.h"

#include "files/records.h"
#include "masters/form.h"
#include "masters/table.h"

namespace tillmora {

void SLSTBL() {
  // Built on the first call and reused by later ones, so the layout is set up once.
  static KeyTable t(files::SLSMST, SLM_KEY, {
      .screen = {.row = 6, .col = 23, .height = 14, .width = 36, .colour = 0x1B, .help = "SMANTBL",
                 .items = {box(1, 1, 14, 36, DOUBLE),
                           text(2, 6, "S A L E S   P E R S O N S"),
                           text(4, 4, "Code"), text(4, 11, "Name"),
                           box(5, 2, 1, 34)}},
      .list_row = 6, .list_col = 3, .list_width = 32, .rows = 8, .lines = 1,
      .columns = {column(0, 4, SLM.CD, pic_text(3)), column(0, 11, SLM.NM, pic_text(20))},
      .locator = Locator{},  // none: typed keys are ignored
      .form = SLSFRM,
  });
  t.run();
}

void SLSFRM() {
  // The fields number 1 to 5: start, code, name, write and delete confirmation. The form engine
  // finds the last two by counting from the end, so a new entry must go before them. A change
  // starts on field 3, the name, and Esc there leads back to the code.
  static Form f({
      .file = &files::SLSMST,
      .screen = {.row = 8, .col = 10, .height = 9, .width = 60, .colour = 0x3F,
                 .items = {box(1, 1, 9, 60, DOUBLE),
                           text(2, 14, "S A L E S   P E R S O N   F O R M"),
                           text(3, 14, "["), text(3, 45, "]"),
                           entry(3, 50),
                           text(5, 14, "Code:"), entry(5, 20, SLM.CD, pic_text(3), UPPER, "SLMCD"),
                           text(6, 14, "Name:"), entry(6, 20, SLM.NM, pic_text(20), 0, "SLMNM"),
                           entry(6, 55), pause(6, 55, " ")}},
      .message_row = 3, .message_col = 15,
      .start_on_change = SLM.NM,
  });
  f.run();
}

}  // namespace tillmora
