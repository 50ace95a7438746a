#include "sales/document.h"

#include <algorithm>

#include "files/decimal.h"
#include "files/text.h"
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
  change();
  return headers.put() == 0;
}


}  // namespace tillmora
