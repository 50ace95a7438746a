/*
 * Reads, totals and writes the lines of a document, and supplies check steps that its header and
 * line forms return. Readers first collect record positions with one key scan, then fetch each
 * line again by position. Writers go through run_unit, which ties the line, its stock movement and
 * any further files into one commit. The steps share the files' record buffers and the global
 * REQUEST, so a buffer must hold the right key or record before each call.
 */
#include "documents/document.h"

#include <algorithm>

#include "files/decimal.h"
#include "files/records.h"
#include "files/text.h"
#include "files/unit.h"
#include "masters/items.h"
#include "screen/screen.h"
#include "shell/globals.h"

namespace tillmora {

// The scan ends at the first record that fails same_document(), and that record has by then
// replaced the caller's key value in the buffer. Whoever scans again must set the key field anew.
std::vector<int32_t> document_lines(KeyedFile& lines, const Key& key, const std::function<bool()>& same_document) {
  std::vector<int32_t> found;
  lines.buffer(0.25);
  lines.set(key, key);
  while (lines.next() == 0 && same_document()) found.push_back(lines.pointer());
  lines.free_buffer();
  return found;
}

// The lines file and the key are captured by reference and must outlive the returned source; the
// two functions are copied into it.
ListSource line_list(KeyedFile& lines, const Key& key, std::function<void()> set_key,
                     std::function<bool()> same_document) {
  return ListSource{
      .file = &lines,
      .build =
          [&lines, &key, set_key, same_document](std::vector<ListEntry>& out) {
            set_key();
            for (int32_t p : document_lines(lines, key, same_document)) out.push_back(ListEntry{p, {}});
          },
  };
}

double sum_of_lines(KeyedFile& lines, const Key& key, const std::function<bool()>& same_document,
                    const std::function<double()>& amount) {
  // Each line is read again by its position, always from the disk (or the unit's own writes).
  double sum = 0;
  // A line that can no longer be read, or now belongs to another document, adds nothing. The line
  // buffer is not put back afterwards.
  for (int32_t p : document_lines(lines, key, same_document))
    if (lines.get(p) == 0 && same_document()) sum += amount();
  return sum;
}

double LineSubtotal::of(const ListTable& table, bool* read) {
  const bool stale = table_ != &table || revision_ != table.revision();
  if (read) *read = stale;
  if (!stale) return sum_;
  KeyedFile& lines = *table.source_file();
  // The caller may be in the middle of a line, so its buffer is kept across the reads and
  // restored.
  const std::string line = lines.snapshot();
  double sum = 0;
  for (const ListEntry& e : table.list())
    if (lines.get(e.position) == 0 && of_document_()) sum += amount_();
  lines.restore(line);
  table_ = &table;
  revision_ = table.revision();
  sum_ = sum;
  return sum;
}

// Not rounded: 3 at 10.00 less 5 percent gives 30 - 1.5 = 28.5.
double extended_amount(double qty, double rate, double discount_percent) {
  return qty * rate - qty * rate * discount_percent / 100;
}

// Shipping is not taxed: a subtotal of 200, a rate of 8 and shipping of 10 give tax 16 and amount
// 226.
Totals document_totals(double subtotal, double tax_rate, double shipping) {
  Totals t;
  t.subtotal = subtotal;
  t.tax = subtotal * tax_rate / 100;
  t.amount = subtotal + shipping + t.tax;
  return t;
}

bool rewrite_header(KeyedFile& headers, int32_t position, const std::function<void()>& change) {
  // The hold is requested before the read, so that the record stays held from the read to the put.
  headers.hold();
  if (headers.get(position) != 0) return false;
  change();
  return headers.put() == 0;
}

Value item_name_of(const Text<12>& code) {
  read_or_clear(ITM_KEY, ITM.CDGRP, code);
  return Value(ITM.DESC1);
}

Check line_item(Text<12>& item, Text<15>& serial, Field quantity_field, const std::function<void()>& chosen) {
  ITM.CDGRP = item;
  if (!lookup_or_pick(ITM_KEY, ITMTBL)) return select(item);
  // The code is taken back from the ITM buffer because the operator may have picked another item
  // than the one typed.
  item = ITM.CDGRP;
  if (chosen) chosen();
  DISPLAY();
  return stock::serialised(ITM.SERIAL) ? go_on() : no_serial_number(serial, quantity_field);
}

Check document_number(Form& f, Long& number, const Key& key) {
  if (REQUEST == REQ_ADD) return f.key_test(key, number);
  keep_stored(f, number);
  return go_on();
}

Check no_serial_number(Text<15>& serial, Field quantity_field) {
  serial = "";
  DISPLAY();
  return select(quantity_field);
}

Check write_line(Form& f, const std::function<std::optional<stock::Request>()>& movement, Field serial_field,
                 const AlsoWritten& also) {
  const Field resume = f.resume_field();
  if (REQUEST == REQ_CHANGE) {
    Check c = f.reread_and_compare();
    if (c.next != Check::Next::GO_ON) return c;
  }
  KeyedFile& lines = f.file();
  // REQUEST is copied here, so the write and the steps after it work from the same value.
  const int request = REQUEST;
  const std::function<int()> write = [&lines, request, at = f.opened_at()] {
    if (request == REQ_ADD) return lines.add();
    if (request == REQ_CHANGE) return lines.put();
    // A delete has to read the record at the opened position first; the form's own buffer is
    // restored afterwards, whether or not the erase succeeded.
    const std::string line = lines.snapshot();
    const int rc = lines.get(at) == 0 ? lines.erase() : ERRORCODE();
    lines.restore(line);
    return rc;
  };
  const std::optional<stock::Request> r = movement();
  stock::Movement m;
  int32_t position = 0;
  std::string text;
  std::vector<std::reference_wrapper<KeyedFile>> unit_files{lines, files::ITMMST, files::SRLMST};
  unit_files.insert(unit_files.end(), also.files.begin(), also.files.end());
  const bool written = run_unit(
      unit_files,
      [&] {
        // With a movement, the line's write is handed to stock::move and m reports the result;
        // without one, the line is written directly.
        if (r) m = stock::move(*r, write);
        if (r ? !m.ok() : write() != 0) return false;
        position = lines.pointer();
        if (!also.write) return true;
        // also.write may read other lines through this same file, for instance to total them, so
        // the written line is kept and put back.
        const std::string line = lines.snapshot();
        const bool ok = also.write() == 0;
        // What `also` read moved the file's position: the table takes the written line's position
        // from it (a changed line's entry would otherwise name another line).
        if (ok && request != REQ_DELETE) lines.get(position);
        lines.restore(line);
        return ok;
      },
      text);
  // The movement's own message replaces the error text that run_unit collected.
  if (r && !m.ok()) text = m.message();
  if (!written) {
    if (lines.held()) lines.release();
    if (m.outcome() == stock::Outcome::UNIT_MISSING) {
      stock::tell(m);
      return select(serial_field);
    }
    STOP(text);
    return select(resume);
  }
  stock::tell(m);  // an item not on file: the line stands, the operator is told
  if (request == REQ_ADD) f.position = position;
  f.saved = lines.snapshot();
  REQUEST = 0;
  return leave();
}

bool run_unit(UnitFiles list, const std::function<bool()>& work, std::string& error) {
  return run_unit(std::span<const std::reference_wrapper<KeyedFile>>(list.begin(), list.size()), work, error);
}

bool run_unit(std::span<const std::reference_wrapper<KeyedFile>> list, const std::function<bool()>& work,
              std::string& error) {
  files::Unit unit(list);
  // work is not called when the unit could not start; commit is still called then, and its result
  // decides.
  bool ok = unit.status() == 0 && work();
  if (ok || unit.status() != 0) ok = unit.commit() == 0;
  // A text that work has set is kept; otherwise the current one is taken while the unit still
  // exists.
  if (!ok && error.empty()) error = ERROR();
  return ok;
}

Check numbered_outcome(Numbered added, const std::string& error, Field resume) {
  switch (added) {
    case Numbered::ADDED: return go_on();
    case Numbered::RENUMBERED:  // taken meanwhile: the operator confirms the next number
      DISPLAY();
      BEEP();
      return select(resume);
    case Numbered::FAILED: break;
  }
  STOP(error);
  return select(resume);
}

}  // namespace tillmora
