// Quotations: the quotation table and form, the quotation's lines with its totals; and what the
// sales order screens share with them: lines that carry a price but move no stock.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "documents/document.h"
#include "files/fields.h"
#include "files/keyed_file.h"
#include "masters/doc_numbers.h"
#include "masters/form.h"
#include "masters/table.h"

namespace tillmora {

void QOTBL();
void QOFRM();
void QOITMTBL();
void QUOITMFRM();

// F2 of the quotation screens runs the print hook QUOTATION (documents/print_hooks.h).

namespace orders {

// ---- Lines with a price that move no stock (quotation and sales order lines).

// The fields of one kind of line record.
struct LineFields {
  KeyedFile& file;
  const Key& key;  // lists the lines of one document
  Long& number;    // the document the line belongs to
  Text<12>& item;
  Decimal5_2& qty;
  Decimal5_2& rate;
  Decimal3_2& disc;
};

struct PricedLinesSpec {
  LineFields fields;
  // The sales order screens stand a few columns right of the quotation's.
  int table_shift = 0, form_shift = 0;
  int quantity_col = 47;          // "Quantity" above the form's heading
  std::string form_heading;       // row 3 of the line form
  std::string table_help, form_help;
  std::string amount_label;       // the last total's label
  std::function<int32_t()> document;       // the header's number
  std::function<std::string()> tax_code;   // the header's tax code
  std::function<double()> shipping;        // the header's shipping and handling
  // The last total from the totals (and wherever the document keeps it).
  std::function<double(const Totals&)> amount;
  std::function<void()> form;     // the line form procedure
  std::function<void()> print;    // F2
};

class PricedLines {
 public:
  explicit PricedLines(PricedLinesSpec def);
  // The line table (called by the header form with REQUEST 2) and the line form.
  void table();
  void form();

 private:
  void draw_totals();
  Check item_check();
  PricedLinesSpec def_;
  LineSubtotal subtotal_;  // of the listed lines
  ListTable table_;
  Form form_;
};

}  // namespace orders
}  // namespace tillmora
