// Quotations: the quotation table and form, the quotation's lines with its totals; and the pieces
// the sales order screens share with them: lines that carry a price but move no stock, the
// header's lookups with their pick lists, saving and deleting a numbered header with its lines.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "files/fields.h"
#include "files/keyed_file.h"
#include "masters/doc_numbers.h"
#include "masters/form.h"
#include "masters/table.h"
#include "sales/document.h"

namespace tillmora {

void QOTBL();
void QOFRM();
void QOITMTBL();
void QUOITMFRM();

// F2 of the quotation screens prints the quotation in the QUO buffer once the printed document
// is plugged in; until then it does nothing.
std::function<void()>& quotation_printing();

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
  ListTable table_;
  Form form_;
};

// ---- Header forms.

// The names shown beside a header's codes.
struct ShownNames {
  Text<20> salesperson;
  Text<30> customer, ship_to;
};
// Read again each cycle of the form: a code not on file shows blanks (its record cleared). The
// TAX and CST buffers are left on the tax code and the bill-to customer.
void show_names(const Text<3>& salesperson, const Text<2>& tax, const Text<6>& customer, const Text<6>& ship_to,
                ShownNames& names);

// The lookups of a header's codes, with their pick lists; the code's field is selected again when
// the code is unknown and nothing was chosen.
Check tax_code(Text<2>& code);
Check salesperson(Text<3>& code);
Check customer(Text<6>& code);
Check ship_to(Text<6>& code);  // a blank code is accepted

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

// The customer's name for a table row (blank when the customer is not on file).
Value customer_name(const Text<6>& code);

// A numbered header and its lines.
struct NumberedHeader {
  Long& number;
  Counter counter;
  KeyedFile& lines;
  const Key& lines_key;
  Long& line_number;  // the lines' document number
};

// The write step of a header form: delete (counter, header, lines, in one unit of work); or add
// with the document number rules, in one unit of work with what `added` writes then (the lines
// the new document takes over; false: a file error, and nothing of the unit stays), or rewrite
// after the hold-and-compare; then `saved` (after the unit) and the line table with REQUEST 2.
// Returns with REQUEST 0 after a completed write or delete.
Check save_header(Form& f, const NumberedHeader& h, const std::function<void()>& lines_table,
                  const std::function<void()>& saved = {}, const std::function<bool()>& added = {});

}  // namespace orders
}  // namespace tillmora
