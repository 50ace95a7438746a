// Pieces every document (a header record and its line records) shares: reading a document's
// lines, the amounts of lines and totals, rewriting one amount of a header without undoing what
// another station wrote into it, and a message window.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "files/keyed_file.h"
#include "masters/table.h"

namespace tillmora {

// The record positions of the lines of one document: read through `key` from the first record
// at the buffer's value (the caller puts the document's number into the line buffer's key
// field) while `same_document()` holds for the record read, with read-ahead buffering.
std::vector<int32_t> document_lines(KeyedFile& lines, const Key& key, const std::function<bool()>& same_document);

// The in-memory list source for a document's line table (kept in file order, not sorted).
ListSource line_list(KeyedFile& lines, const Key& key, std::function<void()> set_key,
                     std::function<bool()> same_document);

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

}  // namespace tillmora
