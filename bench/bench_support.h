// What the benchmark programs share: the --quick switch (sizes 10,000 and 100,000 instead of
// 10,000 and 1,000,000) and a reporter that keeps each run's time for the printed ratios.
#pragma once
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace tillmora::bench {

// Takes --quick out of the arguments; the sizes to measure.
inline std::vector<int64_t> sizes_from(int argc, char** argv, std::vector<char*>& rest) {
  bool quick = false;
  for (int i = 0; i < argc; ++i) {
    if (std::strcmp(argv[i], "--quick") == 0)
      quick = true;
    else
      rest.push_back(argv[i]);
  }
  return quick ? std::vector<int64_t>{10000, 100000} : std::vector<int64_t>{10000, 1000000};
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
