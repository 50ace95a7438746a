/*
 * Puts up the customers and the customer types, each as a table to browse with an update form
 * behind it. Control runs one way: the customer table names the customer form, whose type check is
 * given the type table, which in turn names the type form. Entries, columns and locators refer
 * directly to the fields of the shared buffers CST and CTP, so whatever a table or form reads or
 * changes is seen there by the others.
 */
#include "masters/customers.h"

#include "files/records.h"
#include "masters/form.h"
#include "masters/table.h"
#include "shell/globals.h"

namespace tillmora {

// Each customer takes two lines, the company name standing under the customer name, so 6 rows fill
// 6 x 2 = 12 lines, from row 7 to row 18, above the border on row 20. More rows or lines need a
// taller box. The locator's length of 6 matches the width of the code's column.
void CSTTBL() {
  // Built at the first call and kept for later ones; the layout is not set up again.
  static KeyTable t(files::CSTMST, CST_KEY, {
      .screen = {.row = 1, .col = 1, .height = 20, .width = 80, .colour = 0x1B, .help = "CSTTBL",
                 .items = {box(1, 1, 20, 80, DOUBLE),
                           text(2, 27, "C U S T O M E R   L I S T"),
                           text(3, 24, "Locate for Customer Code"),
                           text(4, 3, "Customer"), text(5, 3, "Code"),
                           text(4, 12, "Customer Name &"), text(5, 12, "Company Name"),
                           text(4, 47, "Work"), text(5, 47, "Phone#"),
                           text(4, 63, "Home"), text(5, 63, "Phone#"),
                           box(6, 2, 1, 78)}},
      .list_row = 7, .list_col = 3, .list_width = 73, .rows = 6, .lines = 2,
      .columns = {column(0, 3, CST.CD, pic_text(6)), column(0, 12, CST.NAME, pic_text(30)),
                  column(0, 47, CST.WRKPHONE, pic_text(15)), column(0, 63, CST.HOMEPHONE, pic_text(15)),
                  column(1, 12, CST.CONM, pic_text(30))},
      .locator = text_locator(CST.CD, 6, 3, 50),
      .form = CSTFRM,
  });
  t.run();
}

// Two fields are tested. The code goes through the form's key test on CST_KEY, the same key the
// customer table is built on. The type is looked up in the type file by CTP_TYPEKEY, with
// CSTTYPETBL handed over as the table that goes with it.
void CSTFRM() {
  static Form f({
      .file = &files::CSTMST,
      .screen = {.row = 1, .col = 8, .height = 19, .width = 66, .colour = 0x3F,
                 .items = {box(1, 1, 19, 66, DOUBLE),
                           entry(2, 49),
                           text(4, 2, "Cust. Code :"), entry(4, 15, CST.CD, pic_text(6), UPPER, "CSTCD"),
                           text(4, 29, "Cust Type :"), entry(4, 41, CST.TYPE, pic_text(4), UPPER, "CSTTYPE"),
                           text(5, 2, "Cust. Name :"), entry(5, 15, CST.NAME, pic_text(30), WORDWRAP, "CSTNAME"),
                           text(6, 2, "Comp. Name :"), entry(6, 15, CST.CONM, pic_text(30), WORDWRAP, "CSTCONM"),
                           text(7, 2, "Address    :"), entry(7, 15, CST.ADD1, pic_text(30), WORDWRAP, "CSTADD1"),
                           text(8, 2, "Address    :"), entry(8, 15, CST.ADD2, pic_text(30), WORDWRAP, "CSTADD2"),
                           text(9, 2, "City       :"), entry(9, 15, CST.CITY, pic_text(15), WORDWRAP, "CSTCITY"),
                           text(10, 2, "State      :"), entry(10, 15, CST.STATE, pic_text(2), UPPER, "CSTSTATE"),
                           text(10, 26, "Zip :"), entry(10, 32, CST.ZIP, pic_text(10), 0, "CSTZIP"),
                           text(11, 2, "Work Phone :"), entry(11, 15, CST.WRKPHONE, pic_text(15), 0, "CSTWRKPN"),
                           text(12, 2, "Home Phone :"), entry(12, 15, CST.HOMEPHONE, pic_text(15), 0, "CSTHOMEP"),
                           text(13, 2, "Terms      :"), entry(13, 15, CST.TERMS, pic_text(15), WORDWRAP, "CSTTERMS"),
                           box(14, 3, 4, 63, SINGLE), text(14, 28, " R E M A R K "),
                           entry(15, 4, CST.REMARKS1, pic_text(60), WORDWRAP, "CSTREM1"),
                           entry(16, 4, CST.REMARKS2, pic_text(60), WORDWRAP, "CSTREM1"),
                           entry(16, 64), pause(16, 64, " ")}},
      .message_row = 2, .message_col = 19,
      .checks = {{CST.CD, [](Form& f) { return f.key_test(CST_KEY, CST.CD); }},
                 {CST.TYPE, [](Form&) { return code_on_file(CST.TYPE, CTP_TYPEKEY, CTP.TYPE, CSTTYPETBL); }}},
  });
  f.run();
}

// Works on CTP alone, so it can open over a customer form that is half filled in without touching
// the fields of CST. One line for each type gives 11 rows, from window row 7 to row 17, inside the
// border on row 19.
void CSTTYPETBL() {
  static KeyTable t(files::CSTTYP, CTP_TYPEKEY, {
      .screen = {.row = 3, .col = 14, .height = 19, .width = 52, .colour = 0x1B, .help = "CSTTBL",
                 .items = {box(1, 1, 19, 52, DOUBLE),
                           text(2, 10, "C U S T O M E R   T Y P E S"),
                           text(3, 10, "Locate for Type :"),
                           text(5, 4, "Type"), text(5, 11, "Description"),
                           box(6, 2, 1, 50)}},
      .list_row = 7, .list_col = 3, .list_width = 48, .rows = 11, .lines = 1,
      .columns = {column(0, 4, CTP.TYPE, pic_text(4)), column(0, 11, CTP.DESC, pic_text(30))},
      .locator = text_locator(CTP.TYPE, 4, 3, 28),
      .form = CSTTYPEFRM,
  });
  t.run();
}

// The type is entered here in capitals and with 4 characters, just as in the customer form; the
// two entries must stay alike, or a type stored here could not be typed there. Messages start in
// column 15, between the brackets in columns 14 and 45, which leaves them 30 characters.
void CSTTYPEFRM() {
  static Form f({
      .file = &files::CSTTYP,
      .screen = {.row = 8, .col = 10, .height = 9, .width = 60, .colour = 0x3F,
                 .items = {box(1, 1, 9, 60, DOUBLE),
                           text(2, 6, "C U S T O M E R   T Y P E   U P D A T E   F O R M"),
                           text(3, 14, "["), text(3, 45, "]"),
                           entry(3, 50),
                           text(5, 8, "Type :"), entry(5, 22, CTP.TYPE, pic_text(4), UPPER | REQUIRED, "CTPTYPE"),
                           text(6, 8, "Description :"), entry(6, 22, CTP.DESC, pic_text(30), WORDWRAP, "CTPDESC"),
                           entry(6, 55), pause(6, 55, " ")}},
      .message_row = 3, .message_col = 15,
  });
  f.run();
}

}  // namespace tillmora
