// The generator of a busy shop for the benchmarks: years of customers, items, invoices with their
// lines and receipts, written through the keyed-file layer in large units of work, so that the
// files are exactly what the program writes and the books agree. Deterministic for a size.
#pragma once
#include <cstdint>
#include <string>

namespace tillmora::bench {

struct ShopSize {
  int customers = 5000;
  int items = 50000;
  int invoices = 200000;  // about 5 lines each; receipts about one an invoice
  int years = 5;
};

// The five-year shop scaled by `factor` (customers and items never below 50).
ShopSize shop_of_scale(double factor);
// The small shop of --quick runs.
inline ShopSize quick_shop() { return shop_of_scale(0.05); }

struct ShopMade {
  int64_t lines = 0, receipts = 0;
  int32_t first_day = 0, last_day = 0;  // the dates of the first and the last invoice
};

// Makes the data files of a shop of `size` in the directory `dir` (created when missing; every
// data file of it made new), the last invoice dated today. The files are left open.
ShopMade make_shop(const std::string& dir, const ShopSize& size);

// Adds invoice `no` with `lines` lines of the shop's items (quantity 1 at 2.00 each), the stock
// they move and no receipt, to the open files of a made shop. Its record position, 0 on failure.
int32_t add_invoice_with_lines(int32_t no, int lines);

// A well-spread 64-bit value of x: what the generated shop draws its choices from.
inline uint64_t mix(uint64_t x) {
  x += 0x9E3779B97F4A7C15ull;
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
  return x ^ (x >> 31);
}

// The code of the shop's n-th customer (from 0) and n-th item.
std::string shop_customer(int n);
std::string shop_item(int n);

}  // namespace tillmora::bench
