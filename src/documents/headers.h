// Saving a document header: the write of a header with its number (a new one numbered from its
// counter, renumbered when another station took the number) together with what the same
// operation writes in other files, as one unit of work; the write step of a header form whose
// lines follow it; and the rules of order numbers and completion flags.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include "files/fields.h"
#include "files/keyed_file.h"
#include "files/records.h"
#include "files/unit.h"
#include "masters/doc_numbers.h"
#include "masters/form.h"
#include "shell/globals.h"

namespace tillmora {

// What the write of a document header inside its unit of work came to (see write_header).
struct HeaderWrite {
  Numbered outcome = Numbered::FAILED;
  std::string failure;  // FAILED: the error text
  int32_t position = 0;  // ADDED: where the header stands, and the record as written
  std::string saved;
};
// Adds (REQUEST 1, with its number from counter `c`) or rewrites the header in the form's
// buffer, runs `also` (0 or the file code with the error state set) and commits `unit`. A number
// found taken commits the moved counter alone (RENUMBERED).
HeaderWrite write_header_in_unit(files::Unit& unit, Form& f, Long& number, Counter c,
                                 const std::function<int()>& also);
// The form after the unit has ended: GO_ON with the form's position and saved copy taken when
// written; otherwise the check to return (the renumbered header to confirm, or the file error
// shown and the hold released).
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

// A numbered header and its lines.
struct NumberedHeader {
  Long& number;
  Counter counter;
  KeyedFile& lines;
  const Key& lines_key;
  Long& line_number;  // the lines' document number
};

// The write step of a header form whose lines follow it: delete (counter, header, lines, in one
// unit of work); or write_header over the lines' file too, a new header together with what
// `added` writes then (the lines the new document takes over; false: a file error, and nothing
// of the unit stays); then `saved` (after the unit) and the line table with REQUEST 2. Returns
// with REQUEST 0 after a completed write or delete.
Check save_header(Form& f, const NumberedHeader& h, const std::function<void()>& lines_table,
                  const std::function<void()>& saved = {}, const std::function<bool()>& added = {});

namespace orders {

// A completion flag: blank is stored as "N"; anything but "Y" or "N" beeps and stays.
Check completion_flag(Text<1>& flag);

// ---- Order numbers (sales and purchase orders, keyed by completion flag and number).
// An order's lines are found by its number alone, so that one number names one order only: a
// number another order of the file carries is refused, whatever that order's flag, and an order
// is never marked completed while a completed order has its number.
inline constexpr const char* kCompletedOrderHasNumber = "A COMPLETED ORDER HAS THIS NO.";
inline constexpr const char* kOpenOrderHasNumber = "AN OPEN ORDER HAS THIS NO.";

// An order other than the one at `position` (0: none) with the flag `flag` and `number` is on
// file; read through `key` with the flag and number fields of its buffer, which is kept.
bool order_on_file(const Key& key, Text<1>& flag_field, Long& number_field, const char* flag, int32_t number,
                   int32_t position);
// The message that refuses `number` for the order at `position` whose flag is `flag`: another
// order of the other flag carries it. nullptr when the number is free.
const char* order_number_refused(const Key& key, Text<1>& flag_field, Long& number_field, const Text<1>& flag,
                                 int32_t number, int32_t position);
// `message` in the form's status line with a beep, the cursor on `field`.
Check refuse(Form& f, const char* message, Field field);

}  // namespace orders
}  // namespace tillmora
