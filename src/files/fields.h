// The value types of record fields. Every type is a plain byte array of the field's width
// (alignment 1), so a record struct has exactly the layout of its table and compares, clears and
// copies as bytes.
#pragma once
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "files/decimal.h"
#include "files/text.h"

namespace tillmora {

// STRING n: n code page 437 characters, blank padded.
template <std::size_t N>
struct Text {
  char b[N];
  static constexpr std::size_t width = N;

  Text& operator=(std::string_view s) {
    std::size_t n = s.size() < N ? s.size() : N;
    // memmove: the source may be a view of this field itself (X = X.view().substr(1)).
    if (n) std::memmove(b, s.data(), n);
    std::memset(b + n, ' ', N - n);
    return *this;
  }
  Text& operator=(const char* s) { return *this = std::string_view(s); }
  Text& operator=(const std::string& s) { return *this = std::string_view(s); }
  template <std::size_t M>
  Text& operator=(const Text<M>& o) {
    return *this = o.view();
  }
  Text& operator=(const Text&) = default;

  std::string_view view() const { return {b, N}; }
  std::string str() const { return std::string(b, N); }
  // Without trailing blanks.
  std::string trimmed() const { return std::string(rtrim(view())); }
  bool blank() const {
    for (char c : b)
      if (c != ' ') return false;
    return true;
  }
  void clear() { std::memset(b, ' ', N); }
  char& operator[](std::size_t i) { return b[i]; }
  char operator[](std::size_t i) const { return b[i]; }
  // The compare rule: by byte, case-sensitive, shorter side padded with blanks.
  friend bool operator==(const Text& t, std::string_view s) { return equal_padded(t.view(), s); }
  friend bool operator==(const Text& t, const char* s) { return equal_padded(t.view(), s); }
  template <std::size_t M>
  friend bool operator==(const Text& t, const Text<M>& o) {
    return equal_padded(t.view(), o.view());
  }
};

// LONG: signed 32-bit, also every date (a day number).
struct Long {
  unsigned char b[4];
  int32_t get() const {
    int32_t v;
    std::memcpy(&v, b, 4);
    return v;
  }
  void set(int32_t v) { std::memcpy(b, &v, 4); }
  operator int32_t() const { return get(); }
  Long& operator=(int32_t v) {
    set(v);
    return *this;
  }
  Long& operator=(int64_t v) { return *this = static_cast<double>(v); }
  Long& operator=(double v) {
    set(cut_to_long(v));
    return *this;
  }
  Long& operator=(const Long&) = default;
  Long& operator+=(int32_t v) { return *this = get() + v; }
  Long& operator-=(int32_t v) { return *this = get() - v; }
};

// REAL: 8-byte IEEE double.
struct Real {
  unsigned char b[8];
  double get() const {
    double v;
    std::memcpy(&v, b, 8);
    return v;
  }
  void set(double v) { std::memcpy(b, &v, 8); }
  operator double() const { return get(); }
  Real& operator=(double v) {
    set(v);
    return *this;
  }
  Real& operator=(const Real&) = default;
};

// Packed decimal of `digits` digits in `size` bytes: the digits are stored most significant
// first, two to a byte, and the last half-byte carries the sign (0 positive, 0xD negative), so
// that a cleared (all-zero) field reads as 0 and every value has one byte form. A value beyond
// the field's capacity is held at the largest value of its sign.
double packed_get(const unsigned char* b, std::size_t size, int decimals);
void packed_set(unsigned char* b, std::size_t size, int digits, int decimals, double value);
// The scaled integer (value * 10^decimals) a packed field holds.
int64_t packed_scaled(const unsigned char* b, std::size_t size);

// DECIMAL i,d: i digits before the point and d after it, in (i + d + 2) / 2 bytes.
template <int I, int D>
struct Decimal {
  static constexpr int digits = I + D;
  static constexpr int decimals = D;
  static constexpr std::size_t size = (I + D + 2) / 2;
  unsigned char b[size];

  static constexpr double max_value() { return (pow10(digits) - 1) / pow10(D); }

  double get() const { return packed_get(b, size, D); }
  void set(double value) { packed_set(b, size, digits, D, value); }
  operator double() const { return get(); }
  Decimal& operator=(double v) {
    set(v);
    return *this;
  }
  Decimal& operator=(const Decimal&) = default;
  Decimal& operator+=(double v) { return *this = get() + v; }
  Decimal& operator-=(double v) { return *this = get() - v; }
};

// The decimal shapes of the record layouts (a name without a comma, for the layout lists).
using Decimal7_2 = Decimal<7, 2>;
using Decimal5_2 = Decimal<5, 2>;
using Decimal3_2 = Decimal<3, 2>;

}  // namespace tillmora
