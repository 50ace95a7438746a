// The row codec of the keyed-file layer: a record's fields as the SQL columns of its data file
// hold them, and back. The layer's reads and writes, the key rebuild and the file repair all go
// through it, so that a record and its key entries always show the same values.
//
// Values that another program wrote are read by one rule. A number beyond what the field holds
// stands at the nearest end of its range (a LONG at -2147483648 or 2147483647, a DECIMAL at its
// largest value of that sign); a fraction in a LONG is cut toward zero, a DECIMAL is rounded to
// its decimals. A number in a text column reads as its digits (as SQL shows it), cut to the
// width. Whatever else is no value of the field reads as blank or zero: NULL, text in a number
// column, a blob, an infinity.
#pragma once
#include <sqlite3.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "files/keyed_file.h"

namespace tillmora {

// One SQL value, as a column of a row or a cell of a raw page holds it.
struct SqlValue {
  int type = SQLITE_NULL;  // SQLITE_INTEGER, SQLITE_FLOAT, SQLITE_TEXT (UTF-8), SQLITE_BLOB, SQLITE_NULL
  int64_t integer = 0;
  double real = 0;
  std::string_view bytes;  // TEXT or BLOB
};

// Stores `v` into field `f` of the record bytes `rec`, by the rule above.
void store_field(const FieldInfo& f, const SqlValue& v, unsigned char* rec);
// The value that field `f` of the record bytes `rec` stores in its column: TEXT (UTF-8, trailing
// blanks dropped), INTEGER or FLOAT. Plain ASCII text points into `rec`; other text into `scratch`.
SqlValue field_value(const FieldInfo& f, const unsigned char* rec, std::string& scratch);
// The same for column `col` of the statement's current row.
void read_field(sqlite3_stmt* st, int col, const FieldInfo& f, unsigned char* rec);

class RowCodec {
 public:
  explicit RowCodec(const Layout& layout);
  // The fields that have a column (every field but the groups), in column order.
  const std::vector<const FieldInfo*>& fields() const { return fields_; }
  // Their quoted column names, comma separated: "CD","TYPE",...
  const std::string& column_list() const { return column_list_; }
  // Reads the fields from the row's columns `first`, `first` + 1, ... into the record bytes.
  void read(sqlite3_stmt* st, int first, unsigned char* rec) const;
  // Binds the fields of the record bytes from parameter `first` on; returns the next parameter.
  // Plain ASCII text is bound in place: the record bytes must stay put until the statement ran.
  int bind(sqlite3_stmt* st, int first, const unsigned char* rec) const;

 private:
  std::vector<const FieldInfo*> fields_;
  std::string column_list_;
};

}  // namespace tillmora
