/*
 * Moves the program's master lists between their data files and CSV text, guided by one table of
 * rules, references and heading aliases per file. For an import, read_csv splits the text,
 * plan_import checks every row and packs the good ones into record images without writing, and
 * import_records then adds those images in one unit. Refused rows go through rejected_csv into a
 * CSV that can be corrected and imported again. An export reads the records in number order and
 * turns each field back into text. Both directions use the file's own record buffer, so its
 * previous contents are lost.
 */
#include "tools/csv_lists.h"

#include <csv.h>

#include <charconv>
#include <cmath>
#include <cstring>
#include <map>
#include <unordered_set>

#include "files/dates.h"
#include "files/records.h"
#include "files/text.h"
#include "files/unit.h"
#include "maintenance/books_check.h"
#include "screen/picture.h"

namespace tillmora::lists {

// ---- CSV text ----

namespace {

// The separator the header line uses most (outside quotes): comma, semicolon or tab.
char detect_separator(std::string_view text) {
  // Only the first line is counted, up to a line end outside quotes. The heading "Name, first" in
  // quotes therefore adds no comma, and a line break inside quotes does not end the header.
  int comma = 0, semicolon = 0, tab = 0;
  bool quoted = false;
  for (char c : text) {
    // A doubled quote inside a quoted heading flips the state twice and so leaves it as it was.
    if (c == '"') quoted = !quoted;
    if (quoted) continue;
    if (c == '\n' || c == '\r') break;
    comma += c == ',';
    semicolon += c == ';';
    tab += c == '\t';
  }
  // On a tie the comma wins over both others and the semicolon over the tab. A header with a
  // single column has none of the three and is read as comma-separated.
  if (semicolon > comma && semicolon >= tab) return ';';
  if (tab > comma && tab > semicolon) return '\t';
  return ',';
}

// What the two libcsv callbacks share: the row being collected and the result it goes to. It
// reaches them through the library's void pointer, because they are plain functions.
struct CsvSink {
  CsvText* out;
  std::vector<std::string> row;
};

// A null field pointer becomes an empty field with length 0, so the column still counts and later
// fields keep their places.
void on_field(void* s, size_t len, void* data) {
  auto* sink = static_cast<CsvSink*>(data);
  sink->row.emplace_back(s ? static_cast<const char*>(s) : "", s ? len : 0);
}

// The moved-from row is in an unspecified state, so it is cleared before the next field arrives.
void on_row(int, void* data) {
  auto* sink = static_cast<CsvSink*>(data);
  sink->out->rows.push_back(std::move(sink->row));
  sink->row.clear();
}

// By default libcsv takes blanks and tabs alike as space around a field. In a tab-separated file
// the tab is the separator, so only the blank may count as space.
int is_blank_not_tab(unsigned char c) { return c == ' ' ? CSV_SPACE : 0; }

}  // namespace

// On failure error is set and out may hold the rows completed before the fault, so a caller must
// not use them.
bool read_csv(const std::string& bytes, CsvText& out, std::string& error) {
  std::string_view text(bytes);
  // Spreadsheets often put a UTF-8 byte order mark first. Left in place it would become part of
  // the first heading, which would then match no field.
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  out = CsvText{};
  out.separator = detect_separator(text);
  csv_parser p;
  // Strict mode refuses a stray quote instead of guessing, and the second option makes a quote
  // still open at the end of the text an error.
  if (csv_init(&p, CSV_STRICT | CSV_STRICT_FINI) != 0) {
    error = "out of memory";
    return false;
  }
  csv_set_delim(&p, static_cast<unsigned char>(out.separator));
  if (out.separator == '\t') csv_set_space_func(&p, is_blank_not_tab);
  CsvSink sink{&out, {}};
  // Fewer bytes consumed than given means a syntax error, and then csv_fini is not called. After a
  // full parse csv_fini delivers the last row when the text does not end with a line break.
  const bool parsed = csv_parse(&p, text.data(), text.size(), on_field, on_row, &sink) == text.size() &&
                      csv_fini(&p, on_field, on_row, &sink) == 0;
  if (!parsed) error = std::string("not a CSV file: ") + csv_strerror(csv_error(&p));
  csv_free(&p);
  return parsed;
}

// With a comma, the fields A, 5" pipe and an empty one become A,"5"" pipe", and a CR LF. An empty
// field is written as nothing between its separators.
std::string csv_line(const std::vector<std::string>& fields, char separator) {
  std::string line;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (i) line.push_back(separator);
    const std::string& f = fields[i];
    // Blanks at either end need quotes because libcsv strips them around an unquoted field; the
    // value would otherwise come back changed.
    const bool quote = f.find_first_of(std::string("\"\r\n") + separator) != std::string::npos ||
                       (!f.empty() && (f.front() == ' ' || f.back() == ' '));
    if (!quote) {
      line += f;
      continue;
    }
    line.push_back('"');
    for (char c : f) {
      if (c == '"') line.push_back('"');
      line.push_back(c);
    }
    line.push_back('"');
  }
  return line + "\r\n";
}

// ---- how each list's fields are checked ----

namespace {

// Bits to be combined. UPPER, DATE and NOT_NEGATIVE act in store() while a value is read; REQUIRED
// and YES_NO are checked by plan_import after all columns are stored, so they also hold for a
// field the CSV has no column for.
enum : unsigned { UPPER = 1, REQUIRED = 2, DATE = 4, YES_NO = 8, NOT_NEGATIVE = 16 };

// A field as its form takes it: the options of its entry. A number goes in rounded to its
// field's decimals and up to what the field holds (documents store figures that the forms'
// narrower pictures cannot show, and a list must come back as it went out), unless its picture
// here sets the range (a number of days, a percent).
struct Rule {
  const char* field;
  unsigned flags;
  int width = 0;  // number picture: characters (0: the field's own range)
  int decimals = 0;
};
// A code that must name a record of another file.
struct Reference {
  const char* field;
  const char* file;
  const char* names;  // the field of the other file it must equal
  const char* what;   // for the message
};
// Usual spreadsheet headings, written as they compare (upper case, no blanks or punctuation).
struct Alias {
  const char* heading;
  const char* field;
};
// Field names are matched as text at run time. Those in references must exist in their layouts,
// because plan_import uses the index found for them directly; an alias that leads to no field
// simply leaves its heading unknown.
struct ListDef {
  const char* file;
  std::vector<Rule> rules;
  std::vector<Reference> references;
  std::vector<Alias> aliases;
};

// Shared by the customer and vendor lists, which name their address fields alike.
const std::vector<Alias> kAddressAliases = {
    {"CODE", "CD"},          {"COMPANY", "CONM"},     {"COMPANYNAME", "CONM"}, {"ADDRESS", "ADD1"},
    {"ADDRESS1", "ADD1"},    {"ADDRESSLINE1", "ADD1"}, {"ADDRESS2", "ADD2"},   {"ADDRESSLINE2", "ADD2"},
    {"ZIPCODE", "ZIP"},      {"POSTCODE", "ZIP"},     {"POSTALCODE", "ZIP"},   {"PHONE", "WRKPHONE"},
    {"WORKPHONE", "WRKPHONE"}, {"TELEPHONE", "WRKPHONE"}, {"CONTACT", "NAME"}, {"CONTACTNAME", "NAME"},
};

// The list's own aliases come first, and the first one that fits a heading wins, so a list can
// override a shared alias.
std::vector<Alias> with_address(std::vector<Alias> more) {
  more.insert(more.end(), kAddressAliases.begin(), kAddressAliases.end());
  return more;
}

// Built at the first call and never changed afterwards, so the pointers that def_of() returns stay
// valid. A new list needs an entry here; everything else in the import and export follows from it.
const std::vector<ListDef>& lists() {
  static const std::vector<ListDef> defs = {
      {"CSTMST",
       {{"CD", UPPER | REQUIRED}, {"TYPE", UPPER | REQUIRED}, {"STATE", UPPER}, {"LASTBGHTDT", DATE}},
       {{"TYPE", "CSTTYP", "TYPE", "customer type"}},
       with_address({{"CUSTOMER", "CD"}, {"CUSTOMERCODE", "CD"}, {"CUSTOMERTYPE", "TYPE"},
                     {"HOMEPHONE", "HOMEPHONE"}, {"REMARKS", "REMARKS1"}, {"REMARK", "REMARKS1"}})},
      {"CSTTYP",
       {{"TYPE", UPPER | REQUIRED}},
       {},
       {{"CODE", "TYPE"}, {"CUSTOMERTYPE", "TYPE"}, {"DESCRIPTION", "DESC"}}},
      {"VNDMST",
       {{"CD", UPPER | REQUIRED}, {"NAME", REQUIRED}, {"STATE", UPPER}, {"PAYTERM", NOT_NEGATIVE, 3, 0}},
       {},
       with_address({{"VENDOR", "CD"}, {"VENDORCODE", "CD"}, {"FAX", "FAXNO"}, {"EXTENSION", "EXT"},
                     {"ALTERNATEPHONE", "ALTPHONE"}, {"TERMS", "PAYTERM"}, {"TERMSNET", "PAYTERM"},
                     {"OURREFERENCE", "OURNO"}, {"ACCOUNT", "OURNO"}})},
      {"ITMMST",
       {{"CDGRP", UPPER | REQUIRED}, {"PC", UPPER}, {"SC", UPPER}, {"CD", UPPER},
        {"LASTMOVEDON", DATE}, {"SERIAL", UPPER | YES_NO}},
       {},
       {{"ITEM", "CDGRP"}, {"ITEMCODE", "CDGRP"}, {"CODE", "CDGRP"}, {"SKU", "CDGRP"},
        {"NAME", "DESC1"}, {"ITEMNAME", "DESC1"}, {"DESCRIPTION", "DESC1"}, {"PRICE", "RATE"},
        {"SELLINGPRICE", "RATE"}, {"DISCOUNT", "DISC"}, {"QUANTITY", "QTYBAL"}, {"QTY", "QTYBAL"},
        {"ONHAND", "QTYBAL"}, {"QTYONHAND", "QTYBAL"}, {"MAXIMUMSTOCK", "MAXSTOCK"},
        {"REORDERLEVEL", "ROL"}, {"REORDERQTY", "EOQ"}, {"REORDERQUANTITY", "EOQ"},
        {"COST", "RECNTCOST"}, {"RECENTCOST", "RECNTCOST"}, {"AVERAGECOST", "AVGCOST"},
        {"SERIALISED", "SERIAL"}, {"SERIALIZED", "SERIAL"}}},
      {"VNDITM",
       {{"VNDCD", UPPER | REQUIRED}, {"ITMCDGRP", UPPER | REQUIRED}, {"PC", UPPER}, {"SC", UPPER},
        {"CD", UPPER}, {"DT", DATE}},
       {{"VNDCD", "VNDMST", "CD", "vendor"}, {"ITMCDGRP", "ITMMST", "CDGRP", "item"}},
       {{"VENDOR", "VNDCD"}, {"VENDORCODE", "VNDCD"}, {"ITEM", "ITMCDGRP"}, {"ITEMCODE", "ITMCDGRP"},
        {"COST", "RATE"}, {"PRICE", "RATE"}, {"DATE", "DT"}}},
      {"TAXMST",
       {{"CD", UPPER | REQUIRED}, {"TAXRATE", 0, 5, 2}},
       {},
       {{"CODE", "CD"}, {"TAXCODE", "CD"}, {"DESCRIPTION", "COUNTYNM"}, {"COUNTY", "COUNTYNM"},
        {"RATE", "TAXRATE"}}},
      {"SLSMST",
       {{"CD", UPPER}},
       {},
       {{"CODE", "CD"}, {"SALESPERSON", "CD"}, {"NAME", "NM"}}},
  };
  return defs;
}

// Null for a file outside the table: plan_import refuses it, while export_rows goes on and writes
// its dates as plain numbers.
const ListDef* def_of(const KeyedFile& file) {
  for (const ListDef& d : lists())
    if (std::strcmp(d.file, file.layout().name) == 0) return &d;
  return nullptr;
}

// A field without an entry gets no flags and width 0, which means the field's own range. The
// answer is a copy because this default is made on the spot.
Rule rule_of(const ListDef& def, const FieldInfo& f) {
  for (const Rule& r : def.rules)
    if (std::strcmp(r.field, f.name) == 0) return r;
  return {f.name, 0};
}

// The comparison is exact, so callers pass names already in upper case; -1 means no such field.
int field_index(const Layout& l, std::string_view name) {
  for (std::size_t i = 0; i < l.fields.size(); ++i)
    if (name == l.fields[i].name) return static_cast<int>(i);
  return -1;
}

// The form in which messages name a field. heading_key() drops the part up to the colon, so such a
// label also works as a column heading.
std::string label(const Layout& l, const FieldInfo& f) { return std::string(l.prefix) + ":" + f.name; }

// A heading as it compares: upper case, without blanks and punctuation, the file prefix dropped.
std::string heading_key(std::string_view h) {
  // "Cst:Zip code" becomes CST:ZIP CODE, then ZIP CODE, then ZIPCODE, which the address aliases
  // lead to ZIP.
  std::string s = cp437_upper(utf8_to_cp437(trim(h)));
  if (auto colon = s.find(':'); colon != std::string::npos) s = s.substr(colon + 1);
  std::string out;
  for (char c : s)
    if (c != ' ' && c != '_' && c != '.' && c != '-' && c != '#' && c != '/') out.push_back(c);
  return out;
}

// A view into the record with the field's padding included; it changes when the buffer takes
// another record.
std::string_view bytes_of(const unsigned char* rec, const FieldInfo& f) {
  return {reinterpret_cast<const char*>(rec) + f.offset, f.size};
}

// A key's value in a record, as the keys compare it (texts without regard to case); empty when
// every component is blank or zero, which never collides.
std::string key_value(const Layout& l, const KeyInfo& k, const unsigned char* rec) {
  // Texts are folded to upper case, so abc and ABC collide. Other kinds go in as their raw bytes
  // and count as blank only when each byte is zero. One filled component is enough to make the
  // whole key count.
  std::string v;
  bool blank = true;
  for (int c = 0; c < k.count; ++c) {
    const FieldInfo& f = l.fields[k.component[c]];
    std::string_view b = bytes_of(rec, f);
    if (f.kind == FieldKind::TEXT || f.kind == FieldKind::GROUP) {
      if (!rtrim(b).empty()) blank = false;
      v += cp437_upper(b);
    } else {
      for (char ch : b)
        if (ch) blank = false;
      v += b;
    }
    v.push_back('\x1f');
  }
  return blank ? std::string() : v;
}

// Calls each() with every record of the file in record-number order (the buffer holding it).
template <class Each>
bool each_record(KeyedFile& file, std::string& error, Each each) {
  if (!file.is_open()) return true;  // a file not made yet holds nothing
  // The numbers are collected before any record is read. The callback gets no argument: it finds
  // the record in the file's buffer and must copy what it wants to keep before the next get().
  std::vector<int32_t> numbers;
  if (file.record_numbers(numbers) != 0) {
    error = ERROR();
    return false;
  }
  for (int32_t n : numbers) {
    if (file.get(n) != 0) {
      error = ERROR();
      return false;
    }
    each();
  }
  return true;
}

// A day number that stands for no calendar date gives an empty field.
std::string iso_date(int32_t day) {
  Civil c;
  if (!civil_date(day, c)) return "";
  char b[16];
  std::snprintf(b, sizeof b, "%04d-%02d-%02d", c.year, c.month, c.day);
  return b;
}

std::string shortest(double v) {
  char b[32];
  auto [end, ec] = std::to_chars(b, b + sizeof b, v);
  return ec == std::errc() ? std::string(b, end) : std::to_string(v);
}

// ---- reading a value as its field's entry would ----

// A number as spreadsheets write it: blanks, a dollar sign, a percent sign and thousands
// separators go; in a semicolon-separated file a lone comma is the decimal point.
std::string plain_number(std::string_view t, char separator) {
  // "$1,234.50" gives 1234.50 and "1.234,50" gives the same. "12,5" gives 12.5 in a
  // semicolon-separated file but 125 in the others, where a comma alone groups thousands. A point
  // alone is always the decimal point.
  std::string s;
  for (char c : trim(t))
    if (c != '$' && c != '%' && c != ' ') s.push_back(c);
  // When both signs occur, the one further right is the decimal sign and the other only groups
  // digits.
  const auto comma = s.rfind(','), point = s.rfind('.');
  if (comma != std::string::npos && point != std::string::npos) {
    const char decimal = comma > point ? ',' : '.';
    std::string out;
    for (char c : s)
      if (c == decimal)
        out.push_back('.');
      else if (c != ',' && c != '.')
        out.push_back(c);
    return out;
  }
  if (comma != std::string::npos) {
    // First and last comma being the same means there is just one. In 1,234,567 they differ, so
    // the commas are dropped even in a semicolon-separated file.
    if (separator == ';' && s.find(',') == comma) {
      s[comma] = '.';
      return s;
    }
    std::string out;
    for (char c : s)
      if (c != ',') out.push_back(c);
    return out;
  }
  return s;
}

// A date: YYYY-MM-DD, or as typed into a date entry (mm/dd/yy or mm/dd/yyyy).
bool read_date(std::string_view t, int32_t& day) {
  t = trim(t);
  // The length and the two dashes select the ISO form. Each part must be digits to its end, so
  // 20x4-01-05 is refused, and a day number of 0 means the calendar has no such day.
  if (t.size() == 10 && t[4] == '-' && t[7] == '-') {
    int y = 0, m = 0, d = 0;
    auto num = [&](std::size_t at, std::size_t n, int& v) {
      return std::from_chars(t.data() + at, t.data() + at + n, v).ptr == t.data() + at + n;
    };
    if (!num(0, 4, y) || !num(5, 2, m) || !num(8, 2, d)) return false;
    day = day_number(y, m, d);
    return day != 0;
  }
  Value v;
  if (!parse_value(pic_date(), t, v)) return false;
  day = static_cast<int32_t>(v.number);
  return true;
}

// A decimal field of 7 digits with 2 decimals holds up to (10000000 - 1) / 100 = 99999.99. The
// caller compares the absolute value, so the same limit holds below zero.
double field_capacity(const FieldInfo& f) {
  if (f.kind == FieldKind::LONG) return 2147483647.0;
  if (f.kind == FieldKind::DECIMAL) return (std::pow(10.0, f.digits) - 1) / std::pow(10.0, f.decimals);
  return 1e300;
}

// Stores one CSV value into the record; "" or what is wrong with it.
std::string store(const Layout& l, const FieldInfo& f, const Rule& rule, const std::string& utf8,
                  char separator, unsigned char* rec) {
  // The field's bytes are written only once its value has passed every check, so a refused value
  // leaves them as they were.
  const std::string name = label(l, f);
  unsigned char* at = rec + f.offset;
  if (f.kind == FieldKind::TEXT || f.kind == FieldKind::GROUP) {
    bool lossy = false;
    std::string t(rtrim(utf8_to_cp437(utf8, &lossy)));
    if (lossy) return name + ": a character that the program's character set lacks";
    for (unsigned char c : t)
      if (c < 0x20) return name + ": a control character (a line break?) in the text";
    // Codes also lose their leading blanks, so " ab" is stored as AB and matches the same code on
    // file.
    if (rule.flags & UPPER) t = std::string(trim(cp437_upper(t)));
    // The length is measured after the conversion from UTF-8, so an accented letter counts as one
    // character and not as two bytes.
    if (t.size() > f.size)
      return name + ": \"" + utf8 + "\" is longer than the field's " + std::to_string(f.size) + " characters";
    std::memcpy(at, fit(t, f.size).data(), f.size);
    return "";
  }
  if (rule.flags & DATE) {
    int32_t day = 0;
    if (!read_date(utf8, day)) return name + ": \"" + utf8 + "\" is not a date (YYYY-MM-DD or mm/dd/yy)";
    Long v;
    v = day;
    std::memcpy(at, v.b, 4);
    return "";
  }
  // The rule's picture comes first, then the field's own decimals, then 0 for a whole number. The
  // -1 marks a floating-point field, which has no fixed decimals and is read without a picture.
  const int decimals = rule.width ? rule.decimals : f.kind == FieldKind::DECIMAL ? f.decimals : f.kind == FieldKind::LONG ? 0 : -1;
  double v = 0;
  const std::string plain = plain_number(utf8, separator);
  if (decimals >= 0) {
    Value parsed;
    if (!parse_value(pic_num(rule.width ? rule.width : 15, decimals), plain, parsed))
      return name + ": \"" + utf8 + "\" is not " + (decimals ? "a number" : "a whole number");
    v = parsed.number;
  } else {
    // The number must reach the end of the text, so 12abc is refused. An empty text leaves v at 0.
    auto [end, ec] = std::from_chars(plain.data(), plain.data() + plain.size(), v);
    if (!plain.empty() && (ec != std::errc() || end != plain.data() + plain.size()))
      return name + ": \"" + utf8 + "\" is not a number";
  }
  if ((rule.flags & NOT_NEGATIVE) && v < 0) return name + ": " + utf8 + " is below 0";
  // A number that its picture cannot show is formatted with asterisks, so looking for one applies
  // the range that the rule's picture sets.
  const bool too_wide = rule.width && format_value(pic_num(rule.width, decimals), Value(v)).find('*') != std::string::npos;
  // This check must precede the cast below: converting a double outside the range of int32_t is
  // undefined.
  if (too_wide || std::fabs(v) > field_capacity(f))
    return name + ": " + utf8 + " does not fit the field" +
           (rule.width ? " (" + std::to_string(rule.width) + " characters)" : std::string());
  if (f.kind == FieldKind::LONG) {
    Long x;
    x = static_cast<int32_t>(v);
    std::memcpy(at, x.b, 4);
  } else if (f.kind == FieldKind::DECIMAL) {
    packed_set(at, f.size, f.digits, f.decimals, v);
  } else {
    std::memcpy(at, &v, sizeof v);
  }
  return "";
}

// The values of the file's referenced fields, as codes compare (upper case, no trailing blanks).
using CodeSet = std::unordered_set<std::string>;
// Both sides of a reference go through here, so a code typed as ab matches AB with trailing blanks
// on file.
std::string code_of(std::string_view bytes) { return cp437_upper(rtrim(bytes)); }

}  // namespace

// Accepts the name in either case, with or without the ending: cstmst.dat finds CSTMST. A data
// file that has no entry in the table gives null as well.
KeyedFile* list_file(std::string_view name) {
  std::string n = cp437_upper(trim(name));
  if (n.size() > 4 && n.substr(n.size() - 4) == ".DAT") n.resize(n.size() - 4);
  for (const ListDef& d : lists())
    if (n == d.file) return files::by_name(d.file);
  return nullptr;
}

std::string list_file_names() {
  std::string s;
  for (const ListDef& d : lists()) s += (s.empty() ? "" : ", ") + std::string(d.file) + ".DAT";
  return s;
}

// Groups are left out because their bytes are already exported through the fields that lie inside
// them. The names must keep the order in which export_rows writes the values.
std::vector<std::string> export_columns(const KeyedFile& file) {
  std::vector<std::string> cols;
  for (const FieldInfo& f : file.layout().fields)
    if (f.kind != FieldKind::GROUP) cols.emplace_back(f.name);
  return cols;
}

// Rows are appended to what the caller passes, without a header line. If a record cannot be read
// the answer is false and the rows before it remain.
bool export_rows(KeyedFile& file, std::vector<std::vector<std::string>>& rows, std::string& error) {
  const Layout& l = file.layout();
  const ListDef* def = def_of(file);
  return each_record(file, error, [&] {
    std::vector<std::string> row;
    const unsigned char* rec = file.record();
    for (const FieldInfo& f : l.fields) {
      const unsigned char* at = rec + f.offset;
      switch (f.kind) {
        // This continue belongs to the loop over the fields, so a group adds no column, just as in
        // export_columns.
        case FieldKind::GROUP: continue;
        case FieldKind::TEXT: row.push_back(cp437_to_utf8(rtrim(bytes_of(rec, f)))); break;
        case FieldKind::LONG: {
          Long v;
          std::memcpy(v.b, at, 4);
          const bool date = def && (rule_of(*def, f).flags & DATE);
          row.push_back(date ? iso_date(v.get()) : std::to_string(v.get()));
          break;
        }
        case FieldKind::DECIMAL: {
          char b[40];
          // Written with all the field's decimals: 12.5 in a field with two comes out as 12.50.
          std::snprintf(b, sizeof b, "%.*f", f.decimals, packed_get(at, f.size, f.decimals));
          row.push_back(b);
          break;
        }
        case FieldKind::REAL: {
          double v;
          std::memcpy(&v, at, sizeof v);
          row.push_back(shortest(v));
          break;
        }
      }
    }
    rows.push_back(std::move(row));
  });
}

// False means the import as a whole cannot go on: an unusable header or a file that cannot be
// read. A fault in a single row only puts that row into plan.rejected. The plan holds for the
// files as they are now, so it should be carried out before they change.
bool plan_import(KeyedFile& file, const CsvText& csv, ImportPlan& plan, std::string& error) {
  const Layout& l = file.layout();
  const ListDef* def = def_of(file);
  plan = ImportPlan{};
  if (!def) {
    error = std::string(l.name) + ".DAT is not a list that can be imported";
    return false;
  }
  if (csv.rows.empty()) {
    error = "the CSV file is empty: its first line must name the fields";
    return false;
  }
  plan.header = csv.rows[0];

  // The columns: field names of the file (or of its groups), the aliases, or ROW and REASON.
  std::vector<int> column_field;
  // column_field gives the field index for each CSV column, or -1 for a column to skip. This map
  // goes the other way and keeps the heading as written, for the messages about columns that
  // clash.
  std::map<int, std::string> given;
  for (const std::string& h : plan.header) {
    const std::string k = heading_key(h);
    // A real field name is tried before the aliases. In ITMMST the heading CD therefore means the
    // field CD, while CODE leads to CDGRP.
    int fi = field_index(l, k);
    for (const Alias& a : def->aliases)
      if (fi < 0 && k == a.heading) fi = field_index(l, a.field);
    // These are the columns that rejected_csv adds; skipping them lets a corrected file of refused
    // rows be imported as it is.
    if (fi < 0 && (k == "ROW" || k == "REASON")) {
      column_field.push_back(-1);
      continue;
    }
    if (fi < 0) {
      std::string names;
      for (const std::string& c : export_columns(file)) names += " " + c;
      error = "unknown column \"" + h + "\" for " + l.name + ".DAT (its columns:" + names + ")";
      return false;
    }
    // Phone and Telephone both lead to WRKPHONE, for example; the later column would silently
    // replace the earlier one.
    if (given.count(fi)) {
      error = "columns \"" + given[fi] + "\" and \"" + h + "\" both name " + label(l, l.fields[fi]);
      return false;
    }
    given[fi] = h;
    column_field.push_back(fi);
  }
  // A group and its parts cannot both be given.
  for (std::size_t i = 0; i < l.fields.size(); ++i) {
    // A field that starts within the group's bytes shares storage with it, so whichever column
    // came later would overwrite the other.
    const FieldInfo& g = l.fields[i];
    if (g.kind != FieldKind::GROUP || !given.count(static_cast<int>(i))) continue;
    for (const auto& [fi, h] : given)
      if (fi != static_cast<int>(i) && l.fields[fi].kind != FieldKind::GROUP && l.fields[fi].offset >= g.offset &&
          l.fields[fi].offset < g.offset + g.size) {
        error = "column \"" + h + "\" is part of " + label(l, g) + ", given whole in \"" + given[static_cast<int>(i)] + "\"";
        return false;
      }
  }

  // What is on file: the unique keys taken, and the codes the references may name.
  std::vector<std::unordered_set<std::string>> taken(l.keys.size());
  // The sets are lined up with l.keys by index; those of keys that allow duplicates stay empty.
  if (!each_record(file, error, [&] {
        for (std::size_t k = 0; k < l.keys.size(); ++k)
          if (l.keys[k].unique()) taken[k].insert(key_value(l, l.keys[k], file.record()));
      }))
    return false;
  // The codes of each referenced file are read once, so checking a row costs only a lookup. An
  // empty set makes every row with that reference fail.
  std::vector<CodeSet> codes(def->references.size());
  for (std::size_t r = 0; r < def->references.size(); ++r) {
    KeyedFile* other = files::by_name(def->references[r].file);
    if (!other || !other->is_open()) continue;  // a missing file names nothing
    const FieldInfo& f = other->layout().fields[field_index(other->layout(), def->references[r].names)];
    if (!each_record(*other, error, [&] { codes[r].insert(code_of(bytes_of(other->record(), f))); })) return false;
  }

  // One record image serves all rows, and buf points into it. It is therefore copied into the
  // plan, never moved.
  std::string rec(l.length, '\0');
  auto* buf = reinterpret_cast<unsigned char*>(rec.data());
  for (std::size_t r = 1; r < csv.rows.size(); ++r) {
    const std::vector<std::string>& row = csv.rows[r];
    bool empty = true;
    // Lines of nothing but separators, as spreadsheets leave below a table, are neither counted
    // nor refused.
    for (const std::string& v : row)
      if (!trim(v).empty()) empty = false;
    if (empty) continue;
    ++plan.rows;
    // The header counts as row 1, so the first row after it, r = 1, is reported as row 2.
    const auto reject = [&](std::string reason) {
      plan.rejected.push_back({static_cast<int>(r) + 1, row, std::move(reason)});
    };
    // With a field missing or extra there is no telling which columns have shifted, so no value of
    // the row is used.
    if (row.size() != column_field.size()) {
      reject("the row has " + std::to_string(row.size()) + " fields, the header " + std::to_string(column_field.size()));
      continue;
    }
    // Without this, a field that has no column would keep the value of the row before.
    clear_record(l, buf);
    std::string why;
    // Stops at the first fault, so each refused row carries a single reason.
    for (std::size_t c = 0; c < row.size() && why.empty(); ++c)
      if (column_field[c] >= 0) {
        const FieldInfo& f = l.fields[column_field[c]];
        why = store(l, f, rule_of(*def, f), row[c], csv.separator, buf);
      }
    for (const FieldInfo& f : l.fields) {
      if (!why.empty()) break;
      const Rule rule = rule_of(*def, f);
      std::string_view b = bytes_of(buf, f);
      // The test looks at the record's bytes, so a required group also counts as given when a
      // field inside it was filled.
      if ((rule.flags & REQUIRED) && rtrim(b).empty()) why = label(l, f) + ": required";
      if (rule.flags & YES_NO) {
        if (rtrim(b).empty()) buf[f.offset] = 'N';  // a blank is stored as N
        else if (rtrim(b) != "Y" && rtrim(b) != "N") why = label(l, f) + ": must be Y or N";
      }
    }
    for (std::size_t i = 0; i < def->references.size() && why.empty(); ++i) {
      const Reference& ref = def->references[i];
      // Every field with a reference is also REQUIRED in the table, so an empty code has been
      // refused before this lookup.
      const std::string code = code_of(bytes_of(buf, l.fields[field_index(l, ref.field)]));
      if (!codes[i].count(code))
        why = std::string(l.prefix) + ":" + ref.field + ": " + ref.what + " " + cp437_to_utf8(code) + " is not on file";
    }
    for (std::size_t k = 0; k < l.keys.size() && why.empty(); ++k) {
      if (!l.keys[k].unique()) continue;
      // An empty value means a blank key, which may occur in any number of records.
      const std::string v = key_value(l, l.keys[k], buf);
      if (!v.empty() && taken[k].count(v)) why = std::string("CREATES DUPLICATE KEY ") + l.prefix + ":" + l.keys[k].name;
    }
    if (!why.empty()) {
      reject(std::move(why));
      continue;
    }
    // Keys are claimed only by accepted rows. Of two good rows with the same code the first is
    // taken and the second refused, but a row refused for another reason does not block a later
    // one.
    for (std::size_t k = 0; k < l.keys.size(); ++k)
      if (l.keys[k].unique()) taken[k].insert(key_value(l, l.keys[k], buf));
    plan.records.push_back(rec);
  }
  return true;
}

// Returns 0 or the first error code, and an error returns before the commit. The records are not
// checked here again, so the plan must have been made for this same file.
int import_records(KeyedFile& file, const ImportPlan& plan) {
  const bool items = &file == &files::ITMMST;
  files::Unit unit{file};
  for (const std::string& rec : plan.records) {
    // The image goes into the file's buffer, from which add() writes it. The stock note comes
    // after the add because file.pointer() names the new record only then.
    file.restore(rec);
    if (int rc = file.add(); rc != 0) return rc;
    // Stock that no document moved: the item's opening stock, as the item form records it.
    if (items && ITM.QTYBAL != 0)
      if (int rc = file.add_to_note(books::opening_stock_note(file.pointer()), ITM.QTYBAL); rc != 0) return rc;
  }
  return unit.commit();
}

// Each refused row keeps its values as they were read, with its row number and reason in front.
std::string rejected_csv(const ImportPlan& plan, char separator) {
  std::vector<std::string> header{"ROW", "REASON"};
  // Columns left from an earlier round are dropped, so repeated corrections do not pile up ROW and
  // REASON columns.
  for (const std::string& h : plan.header)
    if (heading_key(h) != "ROW" && heading_key(h) != "REASON") header.push_back(h);
  std::string out = csv_line(header, separator);
  for (const Rejected& r : plan.rejected) {
    std::vector<std::string> fields{std::to_string(r.row), r.reason};
    // A row longer than the header keeps its extra fields, so the operator can see what made it
    // too long.
    for (std::size_t c = 0; c < r.fields.size(); ++c)
      if (c >= plan.header.size() || (heading_key(plan.header[c]) != "ROW" && heading_key(plan.header[c]) != "REASON"))
        fields.push_back(r.fields[c]);
    out += csv_line(fields, separator);
  }
  return out;
}

}  // namespace tillmora::lists
