#include "reports/report_format.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <cstdint>
#include <cstdio>
#include <stdexcept>

#include "files/dates.h"
#include "files/decimal.h"
#include "files/text.h"

namespace tillmora {
namespace {

// Beyond this many digits a double no longer holds the amount to the cent anyway.
constexpr long double kLargestScaled = 1e18L;
constexpr int kMaxWidth = 255;
constexpr int kMaxDecimals = 9;

[[noreturn]] void bad_format(std::string_view notation, const char* why) {
  throw std::invalid_argument("report format '" + std::string(notation) + "': " + why);
}

// Reads an unsigned number at s[i...]; -1 when there is no digit there.
int read_count(std::string_view s, std::size_t& i) {
  if (i >= s.size() || s[i] < '0' || s[i] > '9') return -1;
  int v = 0;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
    v = v * 10 + (s[i] - '0');
    if (v > 100000) return v;
    ++i;
  }
  return v;
}

Format parse_number(std::string_view notation) {
  Format f;
  f.kind = Format::Kind::Number;
  std::size_t i = 1;
  for (; i < notation.size() && (notation[i] == '-' || notation[i] == '$'); ++i) {
    bool& flag = notation[i] == '-' ? f.minus : f.dollar;
    if (flag) bad_format(notation, "flag given twice");
    flag = true;
  }
  f.width = read_count(notation, i);
  if (f.width < 1 || f.width > kMaxWidth) bad_format(notation, "width must be 1 to 255");
  if (i < notation.size() && notation[i] == '.') {
    ++i;
    f.decimals = read_count(notation, i);
    if (f.decimals < 0 || f.decimals > kMaxDecimals)
      bad_format(notation, "decimals must be 0 to 9");
    if (f.decimals >= f.width) bad_format(notation, "the decimals leave no room for the point");
  }
  for (; i < notation.size(); ++i) {
    char c = notation[i];
    if (c != 'g' && c != 'b') bad_format(notation, "unknown flag after the width");
    bool& flag = c == 'g' ? f.grouped : f.blank_when_zero;
    if (flag) bad_format(notation, "flag given twice");
    flag = true;
  }
  return f;
}

std::string shortest_decimal(double v) {
  char buf[40];
  std::snprintf(buf, sizeof buf, "%.15g", v);
  return buf;
}

// The figure as it prints without its leading blanks, into `out` (room for any figure of 18
// digits with separators, sign, dollar and point), with separators and dollar sign only when
// `full`; its length, or 0 when it is wider than the width. `units` is the value scaled to its
// decimals. Built in place: a long report formats many figures.
constexpr std::size_t kFigureRoom = 48;
std::size_t laid_out(const Format& f, uint64_t units, bool negative, bool full, char* out) {
  char digits[24];
  std::size_t n = static_cast<std::size_t>(std::to_chars(digits, digits + sizeof digits, units).ptr - digits);
  const auto d = static_cast<std::size_t>(f.decimals);
  if (n < d + 1) {  // leading zeros up to one whole digit
    const std::size_t pad = d + 1 - n;
    std::memmove(digits + pad, digits, n);
    std::memset(digits, '0', pad);
    n = d + 1;
  }
  const std::size_t whole = n - d;
  std::size_t len = 0;
  if (negative && f.minus) out[len++] = '-';
  if (full && f.dollar) out[len++] = '$';
  const bool group = full && f.grouped;
  for (std::size_t k = 0; k < whole; ++k) {
    if (group && k > 0 && (whole - k) % 3 == 0) out[len++] = ',';
    out[len++] = digits[k];
  }
  if (d > 0) {
    out[len++] = '.';
    std::memcpy(out + len, digits + whole, d);
    len += d;
  }
  return static_cast<int>(len) > f.width ? 0 : len;
}

// Room for `width` bytes at `at` in the line, which grows with blanks as needed.
char* room_at(std::string& line, std::size_t at, std::size_t width) {
  if (line.size() < at + width) line.resize(at + width, ' ');
  return line.data() + at;
}

// One engine for both uses: `plain_fallback` lets a figure that does not fit in full try again
// without separators and dollar sign before it turns to asterisks. Writes exactly the width at
// `at`; true when the figure came out as asterisks.
bool put_figure(std::string& line, std::size_t at, const Format& f, double value, bool plain_fallback) {
  const auto w = static_cast<std::size_t>(f.width);
  char* to = room_at(line, at, w);
  auto put_stars = [&] {
    std::memset(to, '*', w);
    return true;
  };
  if (!std::isfinite(value)) return put_stars();
  long double scaled = scaled_round(value, f.decimals);
  bool negative = scaled < 0;
  if (negative) scaled = -scaled;
  if (scaled >= kLargestScaled) return put_stars();
  auto units = static_cast<uint64_t>(scaled);
  if (units == 0) {
    if (f.blank_when_zero) {
      std::memset(to, ' ', w);
      return false;
    }
    negative = false;  // -0.001 in two decimals is 0.00, never -0.00
  }
  char text[kFigureRoom];
  std::size_t len = laid_out(f, units, negative, true, text);
  if (len == 0 && plain_fallback) len = laid_out(f, units, negative, false, text);
  if (len == 0) return put_stars();
  std::memset(to, ' ', w - len);
  std::memcpy(to + (w - len), text, len);
  return false;
}

Figure figure(const Format& f, double value, bool plain_fallback) {
  Figure out;
  out.starred = put_figure(out.text, 0, f, value, plain_fallback);
  return out;
}

// A text in the format's width (its own length for S), cut or padded with blanks.
void put_text(std::string& line, std::size_t at, const Format& f, std::string_view text) {
  const std::size_t w = f.width == 0 ? text.size() : static_cast<std::size_t>(f.width);
  char* to = room_at(line, at, w);
  const std::size_t n = std::min(text.size(), w);
  std::memcpy(to, text.data(), n);
  std::memset(to + n, ' ', w - n);
}

}  // namespace

Format parse_format(std::string_view notation) {
  if (notation.empty()) bad_format(notation, "empty");
  Format f;
  switch (notation[0]) {
    case 'N':
      return parse_number(notation);
    case 'D':
      if (notation != "D8") bad_format(notation, "the date format is D8");
      f.kind = Format::Kind::Date;
      f.width = 8;
      return f;
    case 'T':
      if (notation != "T7") bad_format(notation, "the time format is T7");
      f.kind = Format::Kind::Time;
      f.width = 7;
      return f;
    case 'S': {
      f.kind = Format::Kind::Text;
      if (notation.size() == 1) return f;
      std::size_t i = 1;
      f.width = read_count(notation, i);
      if (f.width < 1 || f.width > kMaxWidth || i != notation.size())
        bad_format(notation, "text width must be 1 to 255");
      return f;
    }
    default:
      bad_format(notation, "must start with N, D, T or S");
  }
}

Figure format_figure(const Format& f, double value) { return figure(f, value, true); }

std::string format_number(const Format& f, double value) { return figure(f, value, false).text; }

void put_cell(std::string& line, std::size_t at, const Format& f, const Cell& value, bool* starred) {
  const double* number = std::get_if<double>(&value);
  const std::string* text = std::get_if<std::string>(&value);
  if (text) {
    put_value(line, at, f, std::string_view(*text), starred);
  } else {
    put_value(line, at, f, *number, starred);
  }
}

void put_value(std::string& line, std::size_t at, const Format& f, std::string_view text, bool*) {
  put_text(line, at, f, text);
}

void put_value(std::string& line, std::size_t at, const Format& f, double number, bool* starred) {
  switch (f.kind) {
    case Format::Kind::Text:
      put_text(line, at, f, shortest_decimal(number));
      return;
    case Format::Kind::Date:
      put_text(line, at, f, format_mmddyy(cut_to_long(number)));
      return;
    case Format::Kind::Time:
      put_text(line, at, f, format_hhmm_ampm(cut_to_long(number)));
      return;
    default:
      if (put_figure(line, at, f, number, true) && starred) *starred = true;
  }
}

std::string format_cell(const Format& f, const Cell& value, bool* starred) {
  std::string out;
  put_cell(out, 0, f, value, starred);
  return out;
}

}  // namespace tillmora
