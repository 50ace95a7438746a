#include "reports/report_format.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <optional>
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

std::string stars(int width) { return std::string(static_cast<std::size_t>(width), '*'); }

std::string group_thousands(const std::string& whole) {
  std::string out;
  int n = static_cast<int>(whole.size());
  for (int k = 0; k < n; ++k) {
    if (k > 0 && (n - k) % 3 == 0) out.push_back(',');
    out.push_back(whole[static_cast<std::size_t>(k)]);
  }
  return out;
}

std::string shortest_decimal(double v) {
  char buf[40];
  std::snprintf(buf, sizeof buf, "%.15g", v);
  return buf;
}

// The figure right-aligned in the format's width, with its separators and dollar sign only when
// `full`; nullopt when it is wider than the width. `units` is the value scaled to its decimals.
std::optional<std::string> laid_out(const Format& f, uint64_t units, bool negative, bool full) {
  std::string digits = std::to_string(units);
  const auto d = static_cast<std::size_t>(f.decimals);
  if (digits.size() < d + 1) digits.insert(0, d + 1 - digits.size(), '0');
  const std::string whole = digits.substr(0, digits.size() - d);
  std::string text;
  if (negative && f.minus) text.push_back('-');
  if (full && f.dollar) text.push_back('$');
  text += full && f.grouped ? group_thousands(whole) : whole;
  if (d > 0) text += "." + digits.substr(digits.size() - d);
  if (static_cast<int>(text.size()) > f.width) return std::nullopt;
  return std::string(static_cast<std::size_t>(f.width) - text.size(), ' ') + text;
}

// One engine for both uses: `plain_fallback` lets a figure that does not fit in full try again
// without separators and dollar sign before it turns to asterisks.
Figure figure(const Format& f, double value, bool plain_fallback) {
  const int w = f.width;
  const Figure starred{stars(w), true};
  if (!std::isfinite(value)) return starred;
  long double scaled = scaled_round(value, f.decimals);
  bool negative = scaled < 0;
  if (negative) scaled = -scaled;
  if (scaled >= kLargestScaled) return starred;
  auto units = static_cast<uint64_t>(scaled);
  if (units == 0) {
    if (f.blank_when_zero) return {std::string(static_cast<std::size_t>(w), ' '), false};
    negative = false;  // -0.001 in two decimals is 0.00, never -0.00
  }
  if (auto text = laid_out(f, units, negative, true)) return {std::move(*text), false};
  if (plain_fallback)
    if (auto text = laid_out(f, units, negative, false)) return {std::move(*text), false};
  return starred;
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

std::string format_cell(const Format& f, const Cell& value, bool* starred) {
  const double* number = std::get_if<double>(&value);
  const std::string* text = std::get_if<std::string>(&value);
  if (f.kind == Format::Kind::Text) {
    std::string s = number ? shortest_decimal(*number) : *text;
    return f.width == 0 ? s : fit(s, static_cast<std::size_t>(f.width));
  }
  if (text) return fit(*text, static_cast<std::size_t>(f.width));
  switch (f.kind) {
    case Format::Kind::Date:
      return format_mmddyy(cut_to_long(*number));
    case Format::Kind::Time:
      return format_hhmm_ampm(cut_to_long(*number));
    default: {
      Figure shown = format_figure(f, *number);
      if (shown.starred && starred) *starred = true;
      return std::move(shown.text);
    }
  }
}

}  // namespace tillmora
