// The report menus and selection windows of the business reports and the lists: one window
// pattern (invisible first and last fields around the prompts, Alt+P, the key legend, codes
// looked up with their pick lists, the range check) with each report's window declared on it;
// and the small pieces those reports share (company lines, lookups, totals). Reads data files
// to look codes up; writes none.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "files/fields.h"
#include "files/keyed_file.h"
#include "reports/report_layer.h"
#include "reports/report_run.h"

namespace tillmora {

// ---- what each report asks for ----
// Each window returns true when the operator completed it (the report then starts, with what was
// entered in the range) and false after Esc on its first prompt or Ctrl+Esc. What a window
// presets is said beside it; the others show what was entered last time.

struct NumberRange {
  int from = 0, to = 0;
};
struct DateRange {  // day numbers
  int from = 0, to = 0;
};
template <std::size_t N>
struct CodeRange {
  CodeRange() {
    from.clear();
    to.clear();
  }
  Text<N> from, to;
};
struct LabelRun {
  LabelRun() { form_feed = "Y"; }
  Text<1> form_feed;  // "Y": the run ends with a form feed
  int per_item = 1;   // labels of each item (item labels only)
};

bool ask_daily_date(int& day);                 // DAILYREP: yesterday
bool ask_invoice_numbers(NumberRange& range);  // INVLSTNO: 0 and 0
bool ask_customer_codes(CodeRange<6>& range);  // INVLSTCD
bool ask_invoice_dates(DateRange& range);      // INVLSTDT: yesterday and yesterday
bool ask_tax_dates(DateRange& range);          // TAXREP
bool ask_receipt_dates(DateRange& range);      // RECDRPT: today; the end follows the start

enum class ItemList { Status, Reorder, Prices };  // ITMSTAT, REORDERREP, PRCLST
bool ask_item_range(ItemList list, CodeRange<12>& range);
bool ask_mailing_codes(CodeRange<6>& range, LabelRun& run);  // CSTMAILCD: form feed "Y"
bool ask_mailing_types(CodeRange<4>& range, LabelRun& run);  // CSTMAILTYPE: form feed "Y"
bool ask_item_labels(CodeRange<20>& range, LabelRun& run);   // ITMLABELREP: 1 label, form feed "Y"

// The two report menus, each running the reports given in the order of its choices.
void invoice_list_menu(std::function<void()> by_number, std::function<void()> by_customer,
                       std::function<void()> by_date);
void mailing_menu(std::function<void()> by_code, std::function<void()> by_type);

// ---- shared by the reports ----

// Reads the company record (record 1 of PRMMST.DAT); blank when there is none.
void read_company();
// PRM:NAME on `row`, PRM:CITY, PRM:STATE and PRM:ZIP on the next row (columns 1, 17, 20).
std::vector<SectionItem> company_block(int row);
// The items of both lists, in order (a header made of the company block and its own lines).
std::vector<SectionItem> joined(std::vector<SectionItem> a, std::vector<SectionItem> b);
std::string dashes(int n);

// Looks the record up by `key` with the value in its buffer; a record not found is cleared, so
// that its fields print blank.
bool look_up(const Key& key);
// The customer of `code` into the CST buffer (cleared when there is none).
void customer_of(std::string_view code);
// The item of `code` into the ITM buffer (cleared when there is none).
void item_of(std::string_view code);

// True when code a comes after code b as the keys order them (upper case, blank padded).
bool code_above(std::string_view a, std::string_view b);
// Adds to a total kept as an amount of 2 decimals.
void add_to(double& total, double amount);

// A scan in groups (an invoice's lines, a customer's invoices, a day's receipts): `next` reads the
// following record and tells whether it is still in the selection, `same` whether it belongs to
// the group that `begin` started with the first record of the group.
struct Groups {
  std::function<bool()> next;
  std::function<void()> begin;
  std::function<bool()> same;
  std::function<void()> row;
  std::function<void()> end;
};
void print_groups(const Groups& g);

// Empty rows until RPTLINE reaches `until`, when it has reached `from` (so that what follows
// starts a new page); never past the end of the page.
void fill_page(Report& r, int from, int until);

}  // namespace tillmora
