// Arithmetic rules of the program: money and quantities are doubles; a value stored into a field
// with decimals is rounded to nearest at its decimals, a value stored into an integer is cut
// toward zero, and a division by zero gives zero.
#pragma once
#include <cmath>
#include <cstdint>
#include <limits>

namespace tillmora {

constexpr double pow10(int d) {
  double p = 1;
  for (int i = 0; i < d; ++i) p *= 10;
  return p;
}

// The value scaled by 10^decimals and rounded to the nearest integer, halves away from zero.
// A double seldom holds a decimal exactly (2.675 is 2.67499999...), so values within a
// millionth of a half are taken as the half they stand for.
inline long double scaled_round(double v, int decimals) {
  long double x = static_cast<long double>(v) * pow10(decimals);
  long double r = std::floor(std::fabs(x) + 0.5L + 1e-6L);
  return x < 0 ? -r : r;
}

inline double round_to(double v, int decimals) {
  if (!std::isfinite(v)) return 0;
  return static_cast<double>(scaled_round(v, decimals) / pow10(decimals));
}

// Cut toward zero into a 32-bit integer, saturating at its limits.
inline int32_t cut_to_long(double v) {
  if (!std::isfinite(v)) return 0;
  double t = std::trunc(v);
  if (t >= 2147483647.0) return std::numeric_limits<int32_t>::max();
  if (t <= -2147483648.0) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(t);
}

inline double divide(double a, double b) { return b == 0 ? 0 : a / b; }

}  // namespace tillmora
