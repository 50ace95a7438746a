/*
 * Packs decimals into half-bytes and reads them back by way of a scaled integer, so 12.34 in a
 * Decimal3_2 is kept as 1234, in the bytes 01 23 40.
 */
#include "files/fields.h"

#include <cmath>

namespace tillmora {

int64_t packed_scaled(const unsigned char* b, std::size_t size) {
  int64_t v = 0;
  // The last half-byte is left out, being the sign; a half-byte above 9 counts as the digit 0.
  for (std::size_t i = 0; i < 2 * size - 1; ++i) {
    unsigned nib = (i % 2 == 0) ? (b[i / 2] >> 4) : (b[i / 2] & 0x0F);
    v = v * 10 + (nib > 9 ? 0 : nib);
  }
  return (b[size - 1] & 0x0F) == 0x0D ? -v : v;
}

double packed_get(const unsigned char* b, std::size_t size, int decimals) {
  return static_cast<double>(packed_scaled(b, size)) / pow10(decimals);
}

void packed_set(unsigned char* b, std::size_t size, int digits, int decimals, double value) {
  long double s = std::isnan(value) ? 0 : scaled_round(value, decimals);
  bool neg = s < 0;
  if (neg) s = -s;
  long double cap = pow10(digits) - 1;
  if (s > cap) s = cap;
  int64_t v = static_cast<int64_t>(s);
  // A small negative that rounds to zero drops its sign, which keeps zero to a single byte form.
  if (v == 0) neg = false;
  std::memset(b, 0, size);
  b[size - 1] = neg ? 0x0D : 0x00;
  for (int i = static_cast<int>(2 * size) - 2; i >= 0 && v > 0; --i) {
    unsigned nib = static_cast<unsigned>(v % 10);
    v /= 10;
    if (i % 2 == 0)
      b[i / 2] = static_cast<unsigned char>(b[i / 2] | (nib << 4));
    else
      b[i / 2] = static_cast<unsigned char>(b[i / 2] | nib);
  }
}

}  // namespace tillmora
