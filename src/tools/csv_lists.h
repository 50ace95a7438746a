// The shop's master lists as CSV files: customers, customer types, vendors, items, vendor prices,
// tax codes and salespeople read from a spreadsheet's CSV (checked field by field as their
// update forms check them) and written back in the same format. Reads and writes only the data
// file of the list and reads the files its codes must name.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "files/keyed_file.h"

namespace tillmora::lists {

// ---- CSV text ----

// The rows of a CSV text, each a list of UTF-8 fields. A byte-order mark is skipped; the
// separator (comma, semicolon or tab) is the one the header line uses most.
struct CsvText {
  char separator = ',';
  std::vector<std::vector<std::string>> rows;  // rows[0] is the header line
};
// False with a message when the text is not CSV (an unclosed quote, for example).
bool read_csv(const std::string& bytes, CsvText& out, std::string& error);
// One line of CSV, ended by CR LF; fields quoted where they need it.
std::string csv_line(const std::vector<std::string>& fields, char separator = ',');

// ---- the lists ----

// The file of a list by its data file name ("ITMMST.DAT" or "itmmst"); nullptr when that file is
// not one whose records can be imported.
KeyedFile* list_file(std::string_view name);
// The names of the files that can be imported, for messages.
std::string list_file_names();

// The header of the list's CSV: the columns of the file's table (the public schema), in order.
std::vector<std::string> export_columns(const KeyedFile& file);
// Every record of the open file in record-number order, as CSV fields of export_columns().
// Texts in UTF-8, numbers with their decimals, dates as YYYY-MM-DD (blank for no date).
bool export_rows(KeyedFile& file, std::vector<std::vector<std::string>>& rows, std::string& error);

// A row that cannot be imported, and why.
struct Rejected {
  int row = 0;  // the CSV row (the header is row 1), as a spreadsheet numbers it
  std::vector<std::string> fields;
  std::string reason;  // UTF-8
};

struct ImportPlan {
  std::vector<std::string> records;  // the records to add, in the order of the CSV
  std::vector<Rejected> rejected;
  std::vector<std::string> header;   // the CSV's header, for the file of rejected rows
  int rows = 0;                      // data rows read (blank rows left out)
};

// Checks every row of the CSV against the file's fields and against the records already on
// file (the file and the files its codes name must be open): a header naming unknown or twice
// the same field refuses the whole list (false and error). Nothing is written.
bool plan_import(KeyedFile& file, const CsvText& csv, ImportPlan& plan, std::string& error);

// Adds the planned records in one unit of work: all of them or, on any failure, none. Items keep
// their quantity on hand as opening stock, as the item form does. 0, or the error code (ERROR()).
int import_records(KeyedFile& file, const ImportPlan& plan);

// The rejected rows as CSV: ROW and REASON columns first, then the list's own columns, so that
// the file can be mended and imported again (the import ignores those two columns).
std::string rejected_csv(const ImportPlan& plan, char separator);

}  // namespace tillmora::lists
