// The pieces every printed document is made of: the company's heading and footing lines, the
// lookups of the names a document refers to, the reading of a document's lines with their items,
// the address blocks and the totals under the lines. Reads record buffers and keyed files; writes
// no file.
#pragma once
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "documents/document.h"
#include "files/records.h"
#include "reports/report_layer.h"

namespace tillmora::documents {

// PRM from record 1 of the company file, cleared when it cannot be read.
void read_company();

// Lookups by the file's key. A code that is blank or not on file clears the buffer, so that what a
// document prints from it comes out blank. The customer comes back as a copy: several documents
// name two customers (bill-to and ship-to); CST holds the last one looked up.
CSTRecord customer(const Text<6>& code);
void find_vendor(const Text<6>& code);
void find_salesperson(const Text<3>& code);
// TAX:TAXRATE of the code, 0 when it is not on file.
double tax_rate(const Text<2>& code);

std::string dashes(std::size_t n);

// The company heading lines HEAD1 to HEAD5 without their trailing blanks, centred in 75 columns
// from column 4, on rows first to first + 4.
std::vector<SectionItem> heading_lines(int first_row);
// The same as a section of its own where blank lines are left out; `leading` empty rows come
// before HEAD1 and are left out with it.
Section company_heading(int leading);
// The company name, address and city/state/zip (and the phone when asked) at column 1 from
// `first_row` on.
std::vector<SectionItem> company_address(int first_row, bool phone);

// The company footing: a rule of 75 dashes from column 5, FOOT1 to FOOT3 and, after an empty
// row, FOOT4 to FOOT6, each only when not blank, then a form feed. With a page text (the
// invoice's) the three spare lines, two empty rows and the page text at column 37 follow.
Section company_footing(std::optional<Source> page_text = std::nullopt);

// The rows of a customer's or vendor's address from `row` on at column `col`: name (30),
// company (company_width, none when 0), both address lines (30), city (15), state (2) at
// col + 16 and zip (zip_width) at col + 19, and the work phone (15) when asked. Returns the row
// after the last.
struct AddressShape {
  int company_width = 30;
  int zip_width = 10;
  bool phone = true;
};
template <class R>
int add_address(std::vector<SectionItem>& items, int row, int col, const R& r, AddressShape shape = {}) {
  items.emplace_back(row++, col, "S30", r.NAME);
  if (shape.company_width > 0) items.emplace_back(row++, col, "S" + std::to_string(shape.company_width), r.CONM);
  items.emplace_back(row++, col, "S30", r.ADD1);
  items.emplace_back(row++, col, "S30", r.ADD2);
  items.emplace_back(row, col, "S15", r.CITY);
  items.emplace_back(row, col + 16, "S2", r.STATE);
  items.emplace_back(row++, col + 19, "S" + std::to_string(shape.zip_width), r.ZIP);
  if (shape.phone) items.emplace_back(row++, col, "S15", r.WRKPHONE);
  return row;
}

void append(std::vector<SectionItem>& items, std::vector<SectionItem> more);

// The lines of the document whose header is in its buffer.
struct DocumentLines {
  KeyedFile& file;
  const Key& key;
  std::function<void()> position;          // puts the header's number into the line buffer
  std::function<bool()> same_document;     // the record read belongs to the header
  std::function<std::string_view()> item;  // the line's item code (the whole group)
  std::function<bool()> printed = {};      // when set, lines it answers false for are left out
};
// The lines of `file` through `key` whose number field `line_number` equals the header's
// `header_number`; `item` is the line's item code group. The fields are record buffers' (they
// live for the whole run).
template <class Number>
DocumentLines lines_by(KeyedFile& file, const Key& key, Number& line_number, const Number& header_number,
                       const Text<12>& item, std::function<bool()> printed = {}) {
  return DocumentLines{.file = file,
                       .key = key,
                       .position = [&line_number, &header_number] { line_number = header_number; },
                       .same_document = [&line_number, &header_number] { return line_number == header_number; },
                       .item = [&item] { return item.view(); },
                       .printed = std::move(printed)};
}
// Reads the lines in key order, each into its buffer with its item looked up (ITM, cleared when
// the item is not on file), and calls `each`; `last` is true for the document's last line.
void for_each_line(const DocumentLines& lines, const std::function<void(bool last)>& each);
// Prints `row` for each line and adds up `amount` into the totals of the document.
Totals print_lines(Report& report, const DocumentLines& lines, const Section& row,
                   const std::function<double()>& amount, double tax_rate, double shipping);

// One row of the totals under a document's lines: a label with its amount (a tax row shows the
// rate right after its label, then `suffix`), or a rule of 11 characters over the amounts.
struct TotalRow {
  std::string label;
  std::optional<Source> value;
  std::string format = "N10.2g";
  std::optional<Source> rate;
  std::string suffix;
  char rule = 0;
};
TotalRow rule(char c = '-');
// The amounts end at column `right`, their colon 11 columns before, the labels 35 columns before.
Section totals_block(int right, const std::vector<TotalRow>& rows, bool form_feed = false);

}  // namespace tillmora::documents
