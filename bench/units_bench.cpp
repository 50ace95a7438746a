// One invoice line with its stock movement and serial record: the three writes (the item
// rewritten, a serial record, the line) committed as one unit of work, against the same three
// writes each committed on its own, side by side in one run. Prints "ratio unit_line VALUE"
// (unit time / one-by-one time). Every commit is durable (synchronous=FULL), so the figure is
// mostly the number of disk flushes each way.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "bench_support.h"
#include "files/records.h"
#include "files/unit.h"

using namespace tillmora;
namespace fs = std::filesystem;

namespace {

KeyedFile* const kFiles[] = {&files::ITMMST, &files::SRLMST, &files::INVITM};
int64_t g_serial = 0;

void open_shop() {
  for (KeyedFile* f : kFiles) {
    if (f->share() == FILE_NOT_FOUND && (f->create() != 0 || f->share() != 0)) {
      std::fprintf(stderr, "%s: %s\n", f->file_name().c_str(), ERROR().c_str());
      std::exit(1);
    }
  }
  CLEAR(ITM);
  ITM.CDGRP = "0101WIDGET";
  ITM.QTYBAL = 1000000;
  if (files::ITMMST.get(ITM_KEY) != 0 && files::ITMMST.add() != 0) std::exit(1);
}

// The three writes of an invoice line of a serialised item.
bool write_line() {
  CLEAR(ITM);
  ITM.CDGRP = "0101WIDGET";
  files::ITMMST.hold();
  if (files::ITMMST.get(ITM_KEY) != 0) return false;
  ITM.QTYBAL = ITM.QTYBAL - 1;
  if (files::ITMMST.put() != 0) return false;
  CLEAR(SRL);
  SRL.ITMCDGRP = "0101WIDGET";
  SRL.SERIALNO = "SN" + std::to_string(++g_serial);
  if (files::SRLMST.add() != 0) return false;
  CLEAR(INI);
  INI.INVNO = 1;
  INI.ITMCDGRP = "0101WIDGET";
  INI.SERIALNO = SRL.SERIALNO;
  INI.QTY = 1;
  INI.RATE = 9.95;
  return files::INVITM.add() == 0;
}

void one_by_one(benchmark::State& s) {
  for (auto _ : s)
    if (!write_line()) s.SkipWithError(ERROR().c_str());
}

void as_unit(benchmark::State& s) {
  for (auto _ : s) {
    files::Unit unit{files::INVITM, files::ITMMST, files::SRLMST};
    if (!write_line() || unit.commit() != 0) s.SkipWithError(ERROR().c_str());
  }
}

}  // namespace

int main(int argc, char** argv) {
  char tmpl[] = "/tmp/tillmora-bench-units-XXXXXX";
  const std::string dir = mkdtemp(tmpl);
  fs::current_path(dir);
  open_shop();
  benchmark::RegisterBenchmark("one_by_one/line", one_by_one)->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("unit/line", as_unit)->Unit(benchmark::kMicrosecond);
  benchmark::Initialize(&argc, argv);
  bench::Collector rep;
  benchmark::RunSpecifiedBenchmarks(&rep);
  for (KeyedFile* f : kFiles) f->close();
  std::error_code ec;
  fs::current_path("/", ec);
  fs::remove_all(dir, ec);
  const double unit = rep.ns["unit/line"], separate = rep.ns["one_by_one/line"];
  if (unit > 0 && separate > 0) std::printf("ratio unit_line %.3f\n", unit / separate);
  return 0;
}
