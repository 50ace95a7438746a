/*
 * Reads a document's lines, works out its amounts and saves single lines and header fields through
 * shared record buffers. The buffers and REQUEST carry state between the calls, so a read can
 * replace what an earlier step put there. write_line runs the file write alone, or hands it to
 * stock::move when the line moves stock.
 */
#include "sales/document.h"

#include <algorithm>

#include "files/decimal.h"
#include "files/records.h"
#include "files/text.h"
#include "masters/items.h"
#include "screen/screen.h"
#include "shell/globals.h"

namespace tillmora {

std::vector<int32_t> document_lines(KeyedFile& lines, const Key& key, const std::function<bool()>& same_document) {
  std::vector<int32_t> found;
  lines.buffer(0.25);
  lines.set(key, key);
  while (lines.next() == 0 && same_document()) found.push_back(lines.pointer());
  lines.free_buffer();
  return found;
}

// The source keeps references to lines and key, which must outlive it, but copies of the two
// functions. set_key runs at every build, so a table that is used again lists the document current
// at that time.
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

double extended_amount(double qty, double rate, double discount_percent) {
  return qty * rate - qty * rate * discount_percent / 100;
}

// Shipping is not taxed: 100 at 8 percent with 5 shipping gives tax 8 and amount 113. Nothing is
// rounded here.
Totals document_totals(double subtotal, double tax_rate, double shipping) {
  Totals t;
  t.subtotal = subtotal;
  t.tax = subtotal * tax_rate / 100;
  t.amount = subtotal + shipping + t.tax;
  return t;
}

bool rewrite_header(KeyedFile& headers, int32_t position, const std::function<void()>& change) {
  headers.hold();
  if (headers.get(position) != 0) return false;
  // The buffer now holds the stored record, so change must take its new value from elsewhere, as a
  // value set in the buffer earlier is gone.
  change();
  return headers.put() == 0;
}

Value item_name_of(const Text<12>& code) {
  read_or_clear(ITM_KEY, ITM.CDGRP, code);
  return Value(ITM.DESC1);
}

Check line_item(Text<12>& item, Text<15>& serial, int field, int quantity_field,
                const std::function<void()>& chosen) {
  ITM.CDGRP = item;
  if (!lookup_or_pick(ITM_KEY, ITMTBL)) return select(field);
  item = ITM.CDGRP;
  if (chosen) chosen();
  DISPLAY();
  return stock::serialised(ITM.SERIAL) ? go_on() : no_serial_number(serial, quantity_field);
}

Check no_serial_number(Text<15>& serial, int quantity_field) {
  serial = "";
  DISPLAY();
  return select(quantity_field);
}

Check write_line(Form& f, const std::function<std::optional<stock::Request>()>& movement, int serial_field) {
  // A failed save returns the operator to a field ahead of the write field: with write field 9,
  // field 9 becomes 8 and field 4 stays.
  const int resume = f.current_field() >= f.write_field() ? f.write_field() - 1 : f.current_field();
  if (REQUEST == REQ_CHANGE) {
    Check c = f.reread_and_compare();
    if (c.next != Check::Next::GO_ON) return c;
  }
  KeyedFile& lines = f.file();
  const int request = REQUEST;
  const std::function<int()> write = [&lines, request, at = f.opened_at()] {
    if (request == REQ_ADD) return lines.add();
    if (request == REQ_CHANGE) return lines.put();
    // get() overwrites the line buffer, so its content is put back after the erase; the result is
    // taken before that.
    const std::string line = lines.snapshot();
    const int rc = lines.get(at) == 0 ? lines.erase() : ERRORCODE();
    lines.restore(line);
    return rc;
  };
  const std::optional<stock::Request> r = movement();
  const stock::Movement m = r ? stock::move(*r, write) : stock::Movement{};
  const bool written = r ? m.ok() : write() == 0;
  if (!written) {
    const std::string text = r ? m.message() : ERROR();
    if (lines.held()) lines.release();
    if (m.outcome() == stock::Outcome::UNIT_MISSING) {
      stock::tell(m);
      return select(serial_field);
    }
    STOP(text);
    return select(resume);
  }
  stock::tell(m);  // an item not on file: the line stands, the operator is told
  if (request == REQ_ADD) f.position = lines.pointer();
  f.saved = lines.snapshot();
  // Cleared only after a successful write, which is how a caller can tell a saved line from a
  // refused one.
  REQUEST = 0;
  return leave();
}

}  // namespace tillmora
