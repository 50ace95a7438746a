// What the benchmark programs share: the --quick switch (sizes 10,000 and 100,000 instead of
// 10,000 and 1,000,000), the --backend switch, a reporter that keeps each run's time for the printed ratios, the codes
// of the generated records, and the check of a raw SQLite call.
#pragma once
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace tillmora::bench {

// Takes --quick out of the arguments: true when it was there.
inline bool quick_from(int argc, char** argv, std::vector<char*>& rest) {
  bool quick = false;
  for (int i = 0; i < argc; ++i) {
    if (std::strcmp(argv[i], "--quick") == 0)
      quick = true;
    else
      rest.push_back(argv[i]);
  }
  return quick;
}

// Takes --quick out of the arguments; the sizes to measure.
inline std::vector<int64_t> sizes_from(int argc, char** argv, std::vector<char*>& rest) {
  return quick_from(argc, argv, rest) ? std::vector<int64_t>{10000, 100000} : std::vector<int64_t>{10000, 1000000};
}

// Takes --backend sqlite|postgresql out of the arguments (sqlite when not given): true for
// postgresql. A name other than the two ends the program with the usage of `who`.
inline bool postgres_from(std::vector<char*>& args, const char* who) {
  for (std::size_t i = 1; i < args.size(); ++i) {
    if (std::strcmp(args[i], "--backend") != 0 || i + 1 >= args.size()) continue;
    const std::string b = args[i + 1];
    if (b != "sqlite" && b != "postgresql") {
      std::fprintf(stderr, "%s: --backend sqlite or postgresql\n", who);
      std::exit(2);
    }
    args.erase(args.begin() + static_cast<std::ptrdiff_t>(i), args.begin() + static_cast<std::ptrdiff_t>(i) + 2);
    return b == "postgresql";
  }
  return false;
}

// The i-th of distinct codes of `width` base-36 characters, spread over the key so that neither
// side reads in insertion order only.
inline std::string spread_code(int64_t i, int width) {
  uint64_t codes = 1;
  for (int k = 0; k < width; ++k) codes *= 36;
  uint64_t x = static_cast<uint64_t>(i) * 2654435761u % codes;
  std::string s(static_cast<std::size_t>(width), '0');
  for (int k = width - 1; k >= 0; --k) {
    s[static_cast<std::size_t>(k)] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ"[x % 36];
    x /= 36;
  }
  return s;
}

// A raw SQLite call that failed ends the benchmark with SQLite's text.
inline void check(int rc, sqlite3* db, const char* what) {
  if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
    std::fprintf(stderr, "%s: %s\n", what, sqlite3_errmsg(db));
    std::exit(1);
  }
}

class Collector : public benchmark::ConsoleReporter {
 public:
  std::map<std::string, double> ns;  // benchmark name -> time per iteration
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs)
      if (!r.error_occurred) ns[r.benchmark_name()] = r.GetAdjustedRealTime();
    ConsoleReporter::ReportRuns(runs);
  }
};

}  // namespace tillmora::bench
