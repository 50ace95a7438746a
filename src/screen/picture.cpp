/*
 * Moves values between procedure variables and the text a field shows. On the way out, Var::get
 * reads the variable into a Value and format_value lays it out by the picture. On the way in,
 * accepts_char screens each typed character, parse_value judges the finished text, and Var::set
 * stores the result. A Var works through a raw pointer, so the variable behind it must outlive it.
 */
#include "screen/picture.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "files/dates.h"
#include "files/decimal.h"
#include "files/text.h"

namespace tillmora {
namespace {

// Reads a decimal number: optional sign, digits, at most one point; blanks around it allowed.
bool read_number(std::string_view s, double& out) {
  s = trim(s);
  // Blank text counts as zero, so a cleared number field is valid input.
  if (s.empty()) {
    out = 0;
    return true;
  }
  std::string t(s);
  bool neg = false;
  std::size_t i = 0;
  // Only one sign is taken off: in "-5-" the trailing minus stays in the text and the loop below
  // refuses it.
  if (t[0] == '-' || t[0] == '+') {
    neg = t[0] == '-';
    i = 1;
  } else if (t.back() == '-') {  // a trailing minus, as some operators type it
    neg = true;
    t.pop_back();
  }
  bool digit = false, point = false;
  std::string clean;
  for (; i < t.size(); ++i) {
    char c = t[i];
    if (c >= '0' && c <= '9') {
      digit = true;
      clean.push_back(c);
    } else if (c == '.' && !point) {
      point = true;
      clean.push_back(c);
    } else {
      return false;
    }
  }
  // Refuses text without a digit, such as "-" or ".".
  if (!digit) return false;
  // Only digits and at most one point get this far, so the exponent, hex and infinity forms strtod
  // knows cannot slip in.
  out = std::strtod(clean.c_str(), nullptr);
  if (neg) out = -out;
  return true;
}

// Finds the fewest significant digits that read back as the same double: 2.5 fails with one digit
// and stops at two. Seventeen are enough for every finite double.
std::string shortest(double v) {
  char buf[64];
  for (int prec = 1; prec <= 17; ++prec) {
    std::snprintf(buf, sizeof buf, "%.*g", prec, v);
    if (std::strtod(buf, nullptr) == v) break;
  }
  return buf;
}

std::string format_number(const Picture& pic, double v) {
  const int w = pic.width;
  // Rounding comes before the zero test, so -0.004 with two decimals counts as zero: blank under
  // blank_zero, else "0.00".
  double r = round_to(v, pic.decimals);
  if (r == 0) {
    if (pic.opts.blank_zero) return std::string(w, ' ');
    r = 0;  // no "-0"
  }
  // A negative value always shows its sign: an amount without it reads as its opposite.
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*f", pic.decimals, r);
  std::string s = buf;
  // A number that does not fit becomes asterisks, never a shortened number that could be misread:
  // 1234.5 with two decimals needs seven places, so width 6 shows "******".
  if (static_cast<int>(s.size()) > w) return std::string(w, '*');
  return std::string(w - s.size(), ' ') + s;
}

// Puts the digits of the whole part into the '#' positions, padded with leading zeros, and keeps
// the other characters: 5551234 in "###-####" gives "555-1234".
std::string format_pattern(const Picture& pic, double v) {
  if (v == 0 && pic.opts.blank_zero) return std::string(pic.pattern.size(), ' ');
  int digits = 0;
  for (char c : pic.pattern) digits += c == '#';
  // A negative value takes the first digit position for its sign, as every number picture shows it.
  const bool negative = std::trunc(v) < 0;
  char buf[64];
  // With a minus to place, one digit fewer is padded: -42 in "####" becomes "042" and then "-042".
  std::snprintf(buf, sizeof buf, "%0*.0f", negative ? digits - 1 : digits, std::fabs(std::trunc(v)));
  std::string d = negative ? std::string("-") + buf : std::string(buf);
  // This check also protects the loop below, which takes one character of d for each '#'. 12345 in
  // "####" has one digit too many and gives asterisks.
  if (static_cast<int>(d.size()) > digits) return std::string(pic.pattern.size(), '*');
  std::string out = pic.pattern;
  std::size_t k = 0;
  for (char& c : out)
    if (c == '#') c = d[k++];
  return out;
}

}  // namespace

// Text that is not a number counts as 0; the caller gets no sign of the failure.
double Value::as_number() const {
  if (!is_text) return number;
  double v = 0;
  return read_number(text, v) ? v : 0;
}

std::string Value::as_text() const { return is_text ? text : shortest(number); }

Value Var::get() const {
  switch (kind_) {
    case Kind::None: return Value();
    // The length comes from width_, not from a terminator, so trailing blanks are part of the
    // value.
    case Kind::Chars: return Value(std::string_view(static_cast<const char*>(p_), width_));
    case Kind::Long: return Value(static_cast<const Long*>(p_)->get());
    case Kind::Real: return Value(static_cast<const Real*>(p_)->get());
    case Kind::Packed:
      return Value(packed_get(static_cast<const unsigned char*>(p_), width_, decimals_));
    case Kind::Int: return Value(*static_cast<const int*>(p_));
    case Kind::Double: return Value(*static_cast<const double*>(p_));
    case Kind::String: return Value(*static_cast<const std::string*>(p_));
  }
  return Value();
}

// Const because the Var itself stays the same; the variable it points to is overwritten.
void Var::set(const Value& v) const {
  switch (kind_) {
    case Kind::None: return;
    case Kind::Chars: {
      std::string t = fit(v.as_text(), width_);
      // Copies exactly width_ bytes, so fit() has to deliver that many; no terminator is written.
      std::memcpy(p_, t.data(), width_);
      return;
    }
    case Kind::Long: static_cast<Long*>(p_)->set(cut_to_long(v.as_number())); return;
    case Kind::Real: static_cast<Real*>(p_)->set(v.as_number()); return;
    case Kind::Packed:
      packed_set(static_cast<unsigned char*>(p_), width_, digits_, decimals_, v.as_number());
      return;
    case Kind::Int: *static_cast<int*>(p_) = cut_to_long(v.as_number()); return;
    case Kind::Double: *static_cast<double*>(p_) = v.as_number(); return;
    case Kind::String: *static_cast<std::string*>(p_) = v.as_text(); return;
  }
}

// Tells whether a number can go into a whole-number variable without losing a fraction: a Long
// takes 2.0 but not 2.5. Text is passed without a look at its content, and size is not checked.
bool Var::takes(const Value& v) const {
  const bool whole = kind_ == Kind::Long || kind_ == Kind::Int || (kind_ == Kind::Packed && decimals_ == 0);
  if (!whole || v.is_text) return true;
  return v.number == std::trunc(v.number);
}

Picture pic_text(int n) { return Picture{.kind = Picture::Kind::Text, .width = n}; }
Picture pic_num(int width, int decimals, NumberOptions opts) {
  return Picture{.kind = Picture::Kind::Number, .width = width, .decimals = decimals, .opts = opts};
}
Picture pic_date() { return Picture{.kind = Picture::Kind::Date, .width = 8}; }
Picture pic_time() { return Picture{.kind = Picture::Kind::Time, .width = 7}; }
// The fixed characters count towards the width: "###-####" is eight wide with seven digits.
Picture pic_pattern(std::string_view pattern) {
  return Picture{.kind = Picture::Kind::Pattern,
                 .width = static_cast<int>(pattern.size()),
                 .pattern = std::string(pattern)};
}

// Numeric pictures go through as_number(), so a text value that is not a number is laid out as 0.
std::string format_value(const Picture& pic, const Value& v) {
  switch (pic.kind) {
    case Picture::Kind::None: return "";
    case Picture::Kind::Text: return fit(v.as_text(), pic.width);
    case Picture::Kind::Number: return format_number(pic, v.as_number());
    case Picture::Kind::Date: return format_mmddyy(cut_to_long(v.as_number()));
    case Picture::Kind::Time: return format_hhmm_ampm(cut_to_long(v.as_number()));
    case Picture::Kind::Pattern: return format_pattern(pic, v.as_number());
  }
  return "";
}

// False means the text is refused, and `out` then keeps its old value.
bool parse_value(const Picture& pic, std::string_view text, Value& out) {
  switch (pic.kind) {
    case Picture::Kind::None: return false;
    case Picture::Kind::Text: out = Value(fit(text, pic.width)); return true;
    case Picture::Kind::Number: {
      double v;
      if (!read_number(text, v)) return false;
      // A whole-number picture takes whole numbers only: anything else would be cut silently.
      if (pic.decimals == 0 && v != std::trunc(v)) return false;
      // With decimals in the picture, surplus digits are rounded, not refused: 1.239 at two
      // decimals becomes 1.24.
      out = Value(round_to(v, pic.decimals));
      return true;
    }
    case Picture::Kind::Date: {
      bool ok = false;
      int32_t d = parse_mmddyy(text, today(), ok);
      if (!ok) return false;
      out = Value(d);
      return true;
    }
    case Picture::Kind::Time: {
      bool ok = false;
      int32_t t = parse_hhmm_ampm(text, ok);
      if (!ok) return false;
      out = Value(t);
      return true;
    }
    case Picture::Kind::Pattern: {
      // The digits wherever they stand: the fixed characters carry no value.
      double v = 0;
      // "12-3" builds up as 1, 12, 123. Text without digits gives 0, so this kind never refuses.
      for (char c : text)
        if (c >= '0' && c <= '9') v = v * 10 + (c - '0');
      out = Value(v);
      return true;
    }
  }
  return false;
}

// Looks at one character without its position or neighbours: "1.2.3" passes here key by key, and
// parse_value refuses it as a whole.
bool accepts_char(const Picture& pic, unsigned char c) {
  bool digit = c >= '0' && c <= '9';
  switch (pic.kind) {
    case Picture::Kind::None: return false;
    case Picture::Kind::Text: return true;
    // The point goes in even without decimals ("2.00" is a whole number); what is not a whole
    // number is refused when the field is completed.
    case Picture::Kind::Number: return digit || c == '-' || c == '+' || c == '.' || c == ' ';
    case Picture::Kind::Date: return digit || c == '/' || c == '-' || c == '.' || c == ' ';
    case Picture::Kind::Time: {
      // Upper-casing first lets the letters of am and pm be typed in either case.
      unsigned char u = cp437_upper(c);
      return digit || c == ':' || c == ' ' || u == 'A' || u == 'P' || u == 'M';
    }
    case Picture::Kind::Pattern:
      // The pattern's own characters may be typed too; parse_value skips them.
      return digit || c == ' ' || pic.pattern.find(static_cast<char>(c)) != std::string::npos;
  }
  return false;
}

}  // namespace tillmora
