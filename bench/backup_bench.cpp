// A backup of a shop with a million invoice lines (the generation is not timed) against copying
// the same data files with cp, side by side in one run; stations closed. Prints
// "ratio backup_vs_cp VALUE" (backup time / cp time; the goal is at most 2) and, for the
// record, the ratio against cp followed by an fsync of every copy, the durability the backup
// gives, and the time of a compressed archive backup. --quick: 100,000 lines.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "backup/backups.h"
#include "backup/file_copy.h"
#include "bench_support.h"
#include "files/records.h"

extern char** environ;

using namespace tillmora;
namespace fs = std::filesystem;

namespace {

std::string g_shop, g_out;

void fail(const std::string& what) {
  std::fprintf(stderr, "%s\n", what.c_str());
  std::exit(1);
}

// Every data file made by the layer; the invoice lines (and their invoices) written straight
// into INVITM.DAT and INVOICE.DAT with SQL, their keys then built by the layer, so the files are
// as large and as well formed as the program's own.
void make_shop(int64_t lines) {
  fs::create_directories(g_shop);
  fs::current_path(g_shop);
  for (KeyedFile* f : files::all())
    if (f->create() != 0) fail(f->file_name() + ": " + ERROR());
  if (files::PRMMST.share() != 0) fail(ERROR());
  CLEAR(PRM);
  PRM.NAME = "Benchmark Shop";
  files::PRMMST.add();
  files::PRMMST.close();
  sqlite3* db = nullptr;
  bench::check(sqlite3_open("INVITM.DAT", &db), db, "open");
  bench::check(sqlite3_exec(db, "ATTACH 'INVOICE.DAT' AS inv; BEGIN", nullptr, nullptr, nullptr), db, "begin");
  sqlite3_stmt* line = nullptr;
  sqlite3_stmt* invoice = nullptr;
  bench::check(sqlite3_prepare_v2(db, "INSERT INTO main.INVITM(INVNO, DATE, PC, SC, ITMCD, QTY, RATE, NOTE) "
                                      "VALUES (?1, ?2, '01', '01', ?3, 1, 2.5, 'Line of the benchmark shop')",
                                  -1, &line, nullptr),
               db, "prepare");
  bench::check(sqlite3_prepare_v2(db, "INSERT INTO inv.INVOICE(INVNO, DATE, CSTCD, INVAMT) VALUES (?1, ?2, 'C1', 12.5)",
                                  -1, &invoice, nullptr),
               db, "prepare");
  for (int64_t i = 0; i < lines; ++i) {
    const int64_t no = i / 5 + 1;
    const std::string item = bench::spread_code(i % 50000, 8);
    sqlite3_bind_int64(line, 1, no);
    sqlite3_bind_int64(line, 2, 80000 + no / 200);
    sqlite3_bind_text(line, 3, item.c_str(), -1, SQLITE_TRANSIENT);
    bench::check(sqlite3_step(line), db, "line");
    sqlite3_reset(line);
    if (i % 5 == 0) {
      sqlite3_bind_int64(invoice, 1, no);
      sqlite3_bind_int64(invoice, 2, 80000 + no / 200);
      bench::check(sqlite3_step(invoice), db, "invoice");
      sqlite3_reset(invoice);
    }
  }
  sqlite3_finalize(line);
  sqlite3_finalize(invoice);
  bench::check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db, "commit");
  sqlite3_close(db);
  for (KeyedFile* f : {&files::INVITM, &files::INVOICE}) {
    const int rc = f->share();
    if ((rc != 0 && rc != KEY_FILE_MUST_BE_REBUILT) || f->build() != 0) fail(f->file_name() + ": " + ERROR());
    f->close();
  }
}

void fresh_out() {
  std::error_code ec;
  fs::remove_all(g_out, ec);
  fs::create_directories(g_out);
}

void run_cp() {
  std::vector<std::string> args = {"cp"};
  for (KeyedFile* f : files::all()) args.push_back(g_shop + "/" + f->file_name());
  args.push_back(g_out);
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawnp(&pid, "cp", nullptr, nullptr, argv.data(), environ) != 0) fail("cp cannot be run");
  int st = 0;
  waitpid(pid, &st, 0);
  if (!WIFEXITED(st) || WEXITSTATUS(st) != 0) fail("cp failed");
}

void cp_files(benchmark::State& s) {
  for (auto _ : s) {
    s.PauseTiming();
    fresh_out();
    s.ResumeTiming();
    run_cp();
  }
}

void cp_synced(benchmark::State& s) {
  for (auto _ : s) {
    s.PauseTiming();
    fresh_out();
    s.ResumeTiming();
    run_cp();
    std::string why;
    for (KeyedFile* f : files::all()) backup::sync_path(g_out + "/" + f->file_name(), why);
    backup::sync_path(g_out, why);
  }
}

void back_up(benchmark::State& s, const std::string& target) {
  double locked = 0;
  for (auto _ : s) {
    s.PauseTiming();
    fresh_out();
    s.ResumeTiming();
    const backup::BackupResult r = backup::back_up(g_shop, g_out + target);
    if (!r.ok) s.SkipWithError(r.why.c_str());
    locked = r.locked_seconds;
  }
  s.counters["locked_ms"] = locked * 1000;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<char*> rest;
  const std::vector<int64_t> sizes = bench::sizes_from(argc, argv, rest);
  int rest_argc = static_cast<int>(rest.size());
  char tmpl[] = "/tmp/tillmora-bench-backup-XXXXXX";
  const std::string dir = mkdtemp(tmpl);
  g_shop = dir + "/shop";
  g_out = dir + "/out";
  make_shop(sizes.back());
  std::error_code ec;
  std::printf("shop of %lld invoice lines: %s\n", static_cast<long long>(sizes.back()),
              backup::size_text([&] {
                int64_t n = 0;
                for (const fs::directory_entry& e : fs::directory_iterator(g_shop)) n += static_cast<int64_t>(e.file_size(ec));
                return n;
              }()).c_str());
  benchmark::RegisterBenchmark("cp/files", cp_files)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
  benchmark::RegisterBenchmark("cp_fsync/files", cp_synced)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
  benchmark::RegisterBenchmark("backup/folder", [](benchmark::State& s) { back_up(s, ""); })
      ->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
  benchmark::RegisterBenchmark("backup/tar.zst", [](benchmark::State& s) { back_up(s, "/shop.tar.zst"); })
      ->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
  benchmark::Initialize(&rest_argc, rest.data());
  bench::Collector rep;
  benchmark::RunSpecifiedBenchmarks(&rep);
  fs::current_path("/", ec);
  fs::remove_all(dir, ec);
  const double cp = rep.ns["cp/files/iterations:5/real_time"], synced = rep.ns["cp_fsync/files/iterations:5/real_time"],
               folder = rep.ns["backup/folder/iterations:5/real_time"];
  if (cp > 0 && folder > 0) std::printf("ratio backup_vs_cp %.3f\n", folder / cp);
  if (synced > 0 && folder > 0) std::printf("ratio backup_vs_cp_fsync %.3f\n", folder / synced);
  return 0;
}
