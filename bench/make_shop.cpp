// bench-make-shop DIR [--quick | --scale F]: writes the generated busy shop (five years at scale 1,
// a twentieth of it with --quick) into DIR and checks its books.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "maintenance/books_check.h"
#include "shop_generator.h"

using namespace tillmora;

int main(int argc, char** argv) {
  std::string dir;
  bench::ShopSize size;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--quick") == 0)
      size = bench::quick_shop();
    else if (std::strcmp(argv[i], "--scale") == 0 && i + 1 < argc)
      size = bench::shop_of_scale(std::atof(argv[++i]));
    else
      dir = argv[i];
  }
  if (dir.empty()) {
    std::fprintf(stderr, "usage: bench-make-shop DIR [--quick | --scale F]\n");
    return 2;
  }
  const bench::ShopMade made = bench::make_shop(dir, size);
  std::printf("%d customers, %d items, %d invoices with %lld lines, %lld receipts\n", size.customers, size.items,
              size.invoices, static_cast<long long>(made.lines), static_cast<long long>(made.receipts));
  const auto findings = books::check();
  for (const std::string& f : findings) std::printf("%s\n", f.c_str());
  std::printf("%s\n", findings.empty() ? "BOOKS AGREE" : "BOOKS DISAGREE");
  return findings.empty() ? 0 : 1;
}
