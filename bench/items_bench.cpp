// The item table on a small and a large item file, side by side in one run: opening ITMTBL (its
// first page), PgDn, PgDn and Down at the last page, and the locator (typing a whole item code),
// each on 10,000 and 1,000,000 items (--quick: 10,000 and 100,000). The table runs on the memory
// screen with scripted keys; each point is timed from the key to the table's next wait for a
// key. Prints "ratio NAME VALUE" (time on the large file / time on the small one) per point:
// a table reads one page whatever the file's size, so each ratio should stay near 1.
#include <benchmark/benchmark.h>

#include "bench_support.h"
#include <sqlite3.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "files/records.h"
#include "masters/items.h"
#include "screen/backend.h"
#include "screen/keys.h"
#include "screen/memory_backend.h"
#include "shell/globals.h"

using namespace tillmora;
using bench::check;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// A 12-character item code (2 + 2 + 8).
std::string code_of(int64_t i) { return std::string("IT") + "0" + std::to_string(i % 10) + bench::spread_code(i, 8); }

struct Data {
  std::string dir;
  std::vector<std::string> codes;  // a sample of existing codes, for the locator
};
std::map<int64_t, Data> g_data;
int64_t g_open = 0;  // the size whose ITMMST.DAT is open

// The layer's file, filled with plain inserts and its keys built by the layer.
void generate(int64_t n) {
  if (files::ITMMST.create() != 0) std::exit(1);
  sqlite3* db = nullptr;
  sqlite3_open("ITMMST.DAT", &db);
  check(sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr), db, "begin");
  sqlite3_stmt* st = nullptr;
  check(sqlite3_prepare_v2(db,
                           "INSERT INTO ITMMST(RECNO, PC, SC, CD, DESC1, QTYBAL, ROL, RATE, DISC, SERIAL) "
                           "VALUES(?,?,?,?,?,?,?,?,?,?)",
                           -1, &st, nullptr),
        db, "prepare");
  for (int64_t i = 1; i <= n; ++i) {
    const std::string code = code_of(i), name = "Item number " + std::to_string(i);
    sqlite3_bind_int64(st, 1, i);
    sqlite3_bind_text(st, 2, code.substr(0, 2).c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(st, 3, code.substr(2, 2).c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(st, 4, code.substr(4).c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(st, 5, name.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_int64(st, 6, i % 200 - 20);
    sqlite3_bind_int64(st, 7, 10);
    sqlite3_bind_double(st, 8, static_cast<double>(i % 10000) / 100.0);
    sqlite3_bind_double(st, 9, static_cast<double>(i % 20));
    sqlite3_bind_text(st, 10, "N", -1, SQLITE_STATIC);
    check(sqlite3_step(st), db, "insert");
    sqlite3_reset(st);
  }
  sqlite3_finalize(st);
  check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db, "commit");
  sqlite3_close(db);
  if (files::ITMMST.share() != KEY_FILE_MUST_BE_REBUILT || files::ITMMST.build() != 0) {
    std::fprintf(stderr, "build failed: %s\n", ERROR().c_str());
    std::exit(1);
  }
  files::ITMMST.close();
}

Data& data(int64_t n) {
  auto it = g_data.find(n);
  if (it == g_data.end()) {
    if (files::ITMMST.is_open()) files::ITMMST.close();
    Data d;
    char tmpl[] = "/tmp/tillmora-bench-items-XXXXXX";
    d.dir = mkdtemp(tmpl);
    fs::current_path(d.dir);
    generate(n);
    std::mt19937 rng(42);
    for (int i = 0; i < 1024; ++i) d.codes.push_back(code_of(1 + static_cast<int64_t>(rng() % n)));
    it = g_data.emplace(n, std::move(d)).first;
    g_open = 0;
  }
  if (g_open != n) {
    if (files::ITMMST.is_open()) files::ITMMST.close();
    fs::current_path(it->second.dir);
    if (files::ITMMST.share() != 0) std::exit(1);
    g_open = n;
  }
  return it->second;
}

// One run of the table: `before` keys, then the timed keys (from the first of them to the
// table's next wait), then Esc. The time of the run is given to the benchmark.
struct Timed {
  Clock::time_point start{}, stop{};
};

void run_table(benchmark::State& s, const std::vector<screen::Step>& before, const std::vector<screen::Step>& timed,
               bool time_opening) {
  Timed t;
  screen::clear_script();
  for (const screen::Step& k : before) k.key >= 0 ? screen::push_key(k.key) : screen::type(k.typed);
  if (!time_opening) screen::push_action([&] { t.start = Clock::now(); });
  for (const screen::Step& k : timed) k.key >= 0 ? screen::push_key(k.key) : screen::type(k.typed);
  screen::push_action([&] { t.stop = Clock::now(); });
  screen::push_key(ESC);
  REQUEST = REQ_PICK;  // as the line forms call it, from the first item on
  CLEAR(ITM);
  if (time_opening) t.start = Clock::now();
  try {
    ITMTBL();
  } catch (const screen::ScriptExhausted&) {
    s.SkipWithError("script");
    return;
  }
  s.SetIterationTime(std::chrono::duration<double>(t.stop - t.start).count());
}

void bm_open(benchmark::State& s) {
  data(s.range(0));
  for (auto _ : s) run_table(s, {}, {}, true);
}
void bm_pgdn(benchmark::State& s) {
  data(s.range(0));
  for (auto _ : s) run_table(s, {}, {PGDN}, false);
}
void bm_pgdn_last(benchmark::State& s) {
  data(s.range(0));
  for (auto _ : s) run_table(s, {CTRL_PGDN}, {PGDN}, false);
}
void bm_down_last(benchmark::State& s) {
  data(s.range(0));
  for (auto _ : s) run_table(s, {CTRL_PGDN}, {DOWN}, false);
}
void bm_locator(benchmark::State& s) {
  Data& d = data(s.range(0));
  std::size_t i = 0;
  for (auto _ : s) {
    const std::string code = d.codes[i++ % d.codes.size()];
    run_table(s, {}, {screen::Step(std::string_view(code))}, false);
  }
}


}  // namespace

int main(int argc, char** argv) {
  std::vector<char*> args;
  const std::vector<int64_t> sizes = bench::sizes_from(argc, argv, args);
  screen::use_memory_backend();
  reset_globals();
  struct Point {
    const char* name;
    void (*fn)(benchmark::State&);
  };
  const Point points[] = {{"open", bm_open}, {"pgdn", bm_pgdn}, {"pgdn_last", bm_pgdn_last},
                          {"down_last", bm_down_last}, {"locator", bm_locator}};
  for (int64_t n : sizes)
    for (const Point& p : points)
      benchmark::RegisterBenchmark((std::string("itmtbl/") + p.name).c_str(), p.fn)
          ->Arg(n)
          ->UseManualTime()
          ->Unit(benchmark::kMicrosecond);
  int ac = static_cast<int>(args.size());
  benchmark::Initialize(&ac, args.data());
  bench::Collector rep;
  benchmark::RunSpecifiedBenchmarks(&rep);
  if (files::ITMMST.is_open()) files::ITMMST.close();
  std::error_code ec;
  fs::current_path("/", ec);
  for (auto& [n, d] : g_data) fs::remove_all(d.dir, ec);
  const std::string big = "/" + std::to_string(sizes.back()), small = "/" + std::to_string(sizes.front());
  for (const Point& p : points) {
    const std::string base = std::string("itmtbl/") + p.name;
    const double b = rep.ns[base + big + "/manual_time"], s = rep.ns[base + small + "/manual_time"];
    if (b > 0 && s > 0) std::printf("ratio %s %.3f\n", p.name, b / s);
  }
  return 0;
}
