#include "files/row_codec.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "files/decimal.h"
#include "files/fields.h"
#include "files/sql.h"
#include "files/text.h"

namespace tillmora {

// The value as a number; false when it is none that a number field holds (not a number, or infinite).
static bool number_of(const SqlValue& v, double& out) {
  if (v.type == SQLITE_INTEGER) out = static_cast<double>(v.integer);
  else if (v.type == SQLITE_FLOAT) out = v.real;
  else return false;
  return std::isfinite(out);
}

static void store_text(unsigned char* p, std::size_t width, std::string_view t) {
  const bool ascii = std::all_of(t.begin(), t.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  std::string converted;
  if (!ascii) {
    converted = utf8_to_cp437(t);
    t = converted;
  }
  const std::size_t m = std::min(t.size(), width);
  if (m) std::memcpy(p, t.data(), m);
  std::memset(p + m, ' ', width - m);
}

void store_field(const FieldInfo& f, const SqlValue& v, unsigned char* rec) {
  unsigned char* p = rec + f.offset;
  double d = 0;
  switch (f.kind) {
    case FieldKind::TEXT:
      if (v.type == SQLITE_TEXT) {
        store_text(p, f.size, v.bytes);
      } else if (v.type == SQLITE_INTEGER || v.type == SQLITE_FLOAT) {
        // As SQL shows the number (what an SQL tool's reader of the column sees).
        char b[40];
        if (v.type == SQLITE_INTEGER) sqlite3_snprintf(sizeof b, b, "%lld", static_cast<long long>(v.integer));
        else sqlite3_snprintf(sizeof b, b, "%!.15g", v.real);
        store_text(p, f.size, b);
      } else {
        std::memset(p, ' ', f.size);
      }
      break;
    case FieldKind::LONG: {
      int32_t x = 0;
      if (v.type == SQLITE_INTEGER)
        x = v.integer > INT32_MAX ? INT32_MAX : v.integer < INT32_MIN ? INT32_MIN : static_cast<int32_t>(v.integer);
      else if (number_of(v, d))
        x = cut_to_long(d);
      std::memcpy(p, &x, 4);
      break;
    }
    case FieldKind::DECIMAL:
      if (!number_of(v, d)) d = 0;
      packed_set(p, f.size, f.digits, f.decimals, d);
      break;
    case FieldKind::REAL:
      if (!number_of(v, d)) d = 0;
      std::memcpy(p, &d, 8);
      break;
    case FieldKind::GROUP: break;
  }
}

void read_field(sqlite3_stmt* st, int col, const FieldInfo& f, unsigned char* rec) {
  // One look-up of the column; the value's own accessors are cheaper than the column's, and a
  // connection is only ever used by one thread.
  sqlite3_value* c = sqlite3_column_value(st, col);
  SqlValue v;
  v.type = sqlite3_value_type(c);
  switch (v.type) {
    case SQLITE_INTEGER: v.integer = sqlite3_value_int64(c); break;
    case SQLITE_FLOAT: v.real = sqlite3_value_double(c); break;
    case SQLITE_TEXT: {
      const auto* t = reinterpret_cast<const char*>(sqlite3_value_text(c));
      if (t) v.bytes = std::string_view(t, static_cast<std::size_t>(sqlite3_value_bytes(c)));
      break;
    }
    default: break;  // a blob is no value of any field: it reads as NULL does
  }
  store_field(f, v, rec);
}

RowCodec::RowCodec(const Layout& layout) {
  for (const FieldInfo& f : layout.fields) {
    if (f.kind == FieldKind::GROUP) continue;
    if (!fields_.empty()) column_list_ += ",";
    column_list_ += quote(f.name);
    fields_.push_back(&f);
  }
}

void RowCodec::read(sqlite3_stmt* st, int first, unsigned char* rec) const {
  int c = first;
  for (const FieldInfo* f : fields_) read_field(st, c++, *f, rec);
}

SqlValue field_value(const FieldInfo& f, const unsigned char* rec, std::string& scratch) {
  const unsigned char* p = rec + f.offset;
  SqlValue v;
  switch (f.kind) {
    case FieldKind::TEXT: {
      v.type = SQLITE_TEXT;
      v.bytes = rtrim(std::string_view(reinterpret_cast<const char*>(p), f.size));
      const bool ascii = std::all_of(v.bytes.begin(), v.bytes.end(), [](char ch) { return static_cast<unsigned char>(ch) < 0x80; });
      if (!ascii) {
        scratch = cp437_to_utf8(v.bytes);
        v.bytes = scratch;
      }
      break;
    }
    case FieldKind::LONG: {
      int32_t x;
      std::memcpy(&x, p, 4);
      v.type = SQLITE_INTEGER;
      v.integer = x;
      break;
    }
    case FieldKind::DECIMAL:
      v.type = SQLITE_FLOAT;
      v.real = packed_get(p, f.size, f.decimals);
      break;
    case FieldKind::REAL: {
      // What the record reads back: a value that is no number is kept as zero.
      double d;
      std::memcpy(&d, p, 8);
      v.type = SQLITE_FLOAT;
      v.real = std::isfinite(d) ? d : 0.0;
      break;
    }
    case FieldKind::GROUP: break;
  }
  return v;
}

int RowCodec::bind(sqlite3_stmt* st, int first, const unsigned char* rec) const {
  int c = first;
  std::string scratch;
  for (const FieldInfo* fp : fields_) {
    const SqlValue v = field_value(*fp, rec, scratch);
    switch (v.type) {
      case SQLITE_TEXT:
        // In place when it lies in the record; a converted text is copied.
        sqlite3_bind_text(st, c, v.bytes.data(), static_cast<int>(v.bytes.size()),
                          v.bytes.data() == scratch.data() ? SQLITE_TRANSIENT : SQLITE_STATIC);
        break;
      case SQLITE_INTEGER: sqlite3_bind_int64(st, c, v.integer); break;
      case SQLITE_FLOAT: sqlite3_bind_double(st, c, v.real); break;
      default: break;
    }
    ++c;
  }
  return c;
}

}  // namespace tillmora
