// Purchases (vendor bills for goods received): the tables by number and by vendor, the purchase
// form that may receive an open purchase order, the pick list of a vendor's unpaid purchases,
// and the small pieces the purchasing screens share.
#pragma once
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "files/fields.h"
#include "files/records.h"
#include "files/unit.h"
#include "masters/doc_numbers.h"
#include "masters/form.h"
#include "sales/document.h"
#include "screen/screen.h"

namespace tillmora {

void PURTBL();
void PURNMTBL();
void PURFRM();
void PURVNDTBL();

// Keys of the purchase screens that run reports of other modules once they are plugged in here;
// while a hook is empty its key does nothing.
struct PurchasePrinting {
  std::function<void()> labels;              // F2: PURLABEL, for the purchase in the PUR buffer
  std::function<void()> payables_by_number;  // F3 in PURTBL: APPURNO
  std::function<void()> payables_by_vendor;  // F3 in PURNMTBL: APVNDCD
};
PurchasePrinting& purchase_printing();

namespace purchasing {

// What the purchase in the PUR buffer still owes: amount less what was paid against it.
double balance_due();

// The amount of the purchase at `position` from its lines on file (PUR holds that purchase),
// rewritten under its hold when it differs. False when it could not be written (ERROR() tells).
bool write_amount(int32_t position);

// The company name of a vendor, blank when there is no such vendor; the VND buffer is kept.
std::string vendor_company(const Text<6>& code);

// What the write of a document header inside its unit of work came to (see write_header).
struct HeaderWrite {
  Numbered outcome = Numbered::FAILED;
  std::string failure;  // FAILED: the error text
  int32_t position = 0;  // ADDED: where the header stands, and the record as written
  std::string saved;
};
HeaderWrite write_header_in_unit(files::Unit& unit, Form& f, Long& number, Counter c,
                                 const std::function<int()>& also);
Check header_written(Form& f, const HeaderWrite& w, Field resume);

// The write of a document header (its form's write step) and of what the same operation writes
// in other files (`also`: 0 or the file code with the error state set), as one unit of work over
// the header's file, PRMMST and `more`. A change is held, read again and compared with the saved
// copy first, then rewritten; a new header is added with its number, which moves on to the next
// counter value when another station took it (only the counter is stored then, and the operator
// confirms again). GO_ON once written, with the form's position and saved copy taken; otherwise
// the check to return (a file error is shown once the unit has ended: nothing was written).
template <class... More>
Check write_header(Form& f, Long& number, Counter c, const std::function<int()>& also = {}, More&... more) {
  const Field resume = f.resume_field();
  if (REQUEST == REQ_CHANGE) {
    Check changed = f.reread_and_compare();
    if (changed.next != Check::Next::GO_ON) return changed;
  }
  HeaderWrite w;
  {
    files::Unit unit{f.file(), files::PRMMST, more...};
    w = write_header_in_unit(unit, f, number, c, also);
  }
  return header_written(f, w, resume);
}

// The check of a code field: the code is looked up through `key` (whose key field is
// `key_field`); when it is not on file the pick list `table` opens and the code chosen replaces
// it. Nothing chosen keeps the cursor on the code's field.
template <std::size_t N>
Check code_field(const Key& key, Text<N>& key_field, Text<N>& code, void (*table)()) {
  key_field = code;
  if (!lookup_or_pick(key, table)) return select(code);
  code = key_field;
  DISPLAY();
  return go_on();
}

// A window that waits for any key, then closes.
void notice(Screen& s);

// The items of a purchase document's line table with the labels of its four totals rows (rows
// 11 to 14) added, the tax and shipping labels at column `col`.
std::vector<Item> with_totals_labels(int col, std::vector<Item> items);

// The four totals rows of a purchase document's line table (rows 11 to 14 of window `s`): the
// sub-total, tax and amount at `value_col` (the amount one column to the left, one wider), the
// tax rate at `rate_col`, the shipping and handling under them.
void show_totals(const Screen& s, int value_col, int rate_col, const Totals& t, double tax_rate, double shipping);

}  // namespace purchasing

}  // namespace tillmora
