// The header-and-lines pattern that sales and purchasing documents share: reading a document's
// lines, priced lines and totals, rewriting one amount of a header without undoing what another
// station wrote into it, and pieces of the header and line forms (lookups shown beside a code,
// fields a change keeps, the write of a line with the stock it moves, units of work).
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "files/keyed_file.h"
#include "masters/doc_numbers.h"
#include "masters/form.h"
#include "masters/stock.h"
#include "masters/table.h"
#include "shell/globals.h"

namespace tillmora {

// The record positions of the lines of one document: read through `key` from the first record
// at the buffer's value (the caller puts the document's number into the line buffer's key
// field) while `same_document()` holds for the record read, with read-ahead buffering.
std::vector<int32_t> document_lines(KeyedFile& lines, const Key& key, const std::function<bool()>& same_document);

// The in-memory list source for a document's line table (kept in file order, not sorted).
ListSource line_list(KeyedFile& lines, const Key& key, std::function<void()> set_key,
                     std::function<bool()> same_document);

// The sum of `amount` over a document's stored lines (document_lines), each read by its position.
double sum_of_lines(KeyedFile& lines, const Key& key, const std::function<bool()>& same_document,
                    const std::function<double()>& amount);

// The sub-total a document's line table shows: the sum of `amount` over the listed lines that
// still belong to the document (`of_document`, with the line in the buffer), each read again by
// its position. It is read from the lines when the table's list changed (opened, rebuilt, a line
// written or deleted), not before every key, so that a key costs the same at 5 and 5,000 lines.
class LineSubtotal {
 public:
  LineSubtotal(std::function<bool()> of_document, std::function<double()> amount)
      : of_document_(std::move(of_document)), amount_(std::move(amount)) {}
  // The sub-total; `read` (when given) tells whether the lines were read for it now.
  double of(const ListTable& table, bool* read = nullptr);

 private:
  std::function<bool()> of_document_;
  std::function<double()> amount_;
  const ListTable* table_ = nullptr;
  uint64_t revision_ = 0;
  double sum_ = 0;
};

// quantity x rate less the discount percent of that product.
double extended_amount(double qty, double rate, double discount_percent);

struct Totals {
  double subtotal = 0, tax = 0, amount = 0;
};
Totals document_totals(double subtotal, double tax_rate, double shipping);

// Sets one field of a header record under a hold: the stored record is read again, `change`
// applied to it and the record rewritten, so that the other fields keep what other stations
// wrote. The buffer then holds the stored record. False when the record is gone (or the write
// failed): ERRORCODE() tells.
bool rewrite_header(KeyedFile& headers, int32_t position, const std::function<void()>& change);

// ---------------------------------------------------------------------------------------------
// Pieces of the header and line forms.

// Reads the record of `key` whose key field is set to `code` into its buffer; a blank or unknown
// code leaves the buffer cleared, so that the fields shown from it are blank.
template <std::size_t N, std::size_t M>
void read_or_clear(const Key& key, Text<N>& key_field, const Text<M>& code) {
  key_field = code;
  KeyedFile& file = key.file();
  if (code.blank() || file.get(key) != 0) clear_record(file.layout(), file.record());
}

// The name of the item of `code` for a line row, blank when the item is not on file (the ITM
// buffer then cleared).
Value item_name_of(const Text<12>& code);

// The record as the form last read it from its file (the form's saved copy).
template <class Record>
Record stored_record(const Form& f) {
  Record r;
  std::memcpy(&r, f.saved.data(), sizeof r);
  return r;
}

// A change keeps a field of the record as it is stored (one that ties the record to others): a
// value typed over it is put back, with a beep. An add may set it freely.
template <class RecordField>
void keep_stored(const Form& f, RecordField& field) {
  if (REQUEST == REQ_ADD) return;
  const std::ptrdiff_t offset = reinterpret_cast<const unsigned char*>(&field) - f.file().record();
  const char* stored = f.saved.data() + offset;
  if (std::memcmp(&field, stored, sizeof field) == 0) return;
  std::memcpy(&field, stored, sizeof field);
  DISPLAY();
  BEEP();
}

// The number field of a document header: a stored document keeps its number (keep_stored), which
// the records of the document carry; a new one's number is tested through `key` (Form::key_test).
Check document_number(Form& f, Long& number, const Key& key);

// The item field of a line form whose lines may carry a serial number: the item is looked up, or
// chosen from the item list (none chosen: the field again); `chosen` runs with the item in the ITM
// buffer; an item without serial numbers blanks the line's serial number and the cursor goes on
// to `quantity_field`.
Check line_item(Text<12>& item, Text<15>& serial, Field quantity_field, const std::function<void()>& chosen = {});
// The line of an item without serial numbers has none: blanked, and on to `quantity_field`.
Check no_serial_number(Text<15>& serial, Field quantity_field);

// The files of one unit of work.
using UnitFiles = std::initializer_list<std::reference_wrapper<KeyedFile>>;

// Runs `work` inside one unit of work over `files` and commits it when `work` returns true;
// otherwise, or when the unit cannot start or commit, everything of it is taken back and
// `error` (unless `work` set it) gets the error text then current, to be shown once the unit has
// ended.
bool run_unit(UnitFiles files, const std::function<bool()>& work, std::string& error);
bool run_unit(std::span<const std::reference_wrapper<KeyedFile>> files, const std::function<bool()>& work,
              std::string& error);

// What a line's unit of work writes besides the line and its stock: more files (the header
// whose amount follows the lines, a price record) and the step that writes them after the line,
// 0 or the file code (a failure takes the whole unit back).
struct AlsoWritten {
  std::vector<std::reference_wrapper<KeyedFile>> files;
  std::function<int()> write;
};

// The write step of a line form whose lines move stock: a change is held, read again and
// compared; then, in one unit of work, the line is added, rewritten or deleted (by REQUEST)
// together with the stock movement that `movement` returns (asked after the re-read, when
// REQUEST is final; none: the line moves nothing) and with `also`. An item not on file is told
// and the line written; a unit not in stock is told and the cursor goes to `serial_field`; a file
// error stops with its text (after the unit has ended) and nothing is written or moved. Once
// written, REQUEST is 0 and the form returns.
Check write_line(Form& f, const std::function<std::optional<stock::Request>()>& movement, Field serial_field,
                 const AlsoWritten& also = {});

// The outcome of adding a new document's header with its number (in the caller's unit of work,
// which has ended) as the form shows it: go_on() when added; a number moved on is shown and the
// form goes back to `resume` for the operator to confirm it; a file error stops with `error`.
Check numbered_outcome(Numbered added, const std::string& error, Field resume);

}  // namespace tillmora
