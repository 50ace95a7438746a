// The program on a generated busy shop (five years; --quick: a twentieth of it; --scale F) against plain
// SQLite computing the same figures, side by side in one run: the invoice list by date over the
// five years, the receivables aging and the stock status of every item (each report run from its
// window to a port pointed at a disk file, as the operator runs it; the plain side with prepared
// statements in one read transaction, writing its rows to a file too), the rebuild of every key
// against CREATE INDEX on the same columns, PgDn in the line table of a 5,000-line invoice
// against a 5-line one (and, each key showing another page, against a 12-line one), and the file
// repair's peak memory against the size of the file. Prints "ratio NAME VALUE" for each.
// TILLMORA_SHOP_REPORTS=DIR keeps the reports' output, to compare two builds.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "bench_support.h"
#include "files/dates.h"
#include "files/decimal.h"
#include "files/key_codec.h"
#include "files/records.h"
#include "reports/aging.h"
#include "reports/business.h"
#include "reports/lists.h"
#include "sales/invoices.h"
#include "screen/cells.h"
#include "screen/memory_backend.h"
#include "screen/screen.h"
#include "shell/globals.h"
#include "shop_generator.h"

using namespace tillmora;
using bench::check;
namespace fs = std::filesystem;

namespace {

std::string g_dir;
bench::ShopMade g_made;
int32_t g_big = 0, g_small = 0, g_two_pages = 0;  // the invoices of 5,000, 5 and 12 lines

// ---- the program's side -----------------------------------------------------------------------

// Runs a report procedure with its window's answers typed, each followed by Enter (an empty
// answer: Enter takes what the window offers).
void run_keys(void (*proc)(), const std::vector<std::string>& typed) {
  screen::clear_script();
  for (const std::string& t : typed) {
    if (!t.empty()) screen::type(t);
    screen::push_key(ENTER);
  }
  try {
    proc();
  } catch (const screen::ScriptExhausted&) {
    std::fprintf(stderr, "the report asked for more keys than its window takes:\n");
    for (int row = 1; row <= 25; ++row) std::fprintf(stderr, "%s\n", screen::row_text(row).c_str());
    std::exit(1);
  }
}

// The report `name` run the way the operator runs it, to LPT1 (a file); `keeps_answers`: its window
// offers the answers of the last run again.
void program_report(benchmark::State& s, const char* name, void (*proc)(), std::vector<std::string> typed,
                    bool keeps_answers = false) {
  for (auto _ : s) {
    s.PauseTiming();
    fs::remove("printed.txt");  // the port's file grows with every report sent to it
    reset_report_selections();
    s.ResumeTiming();
    run_keys(proc, typed);
    if (keeps_answers)
      for (std::string& t : typed) t.clear();
  }
  s.counters["bytes"] = static_cast<double>(fs::file_size("printed.txt"));
  if (const char* keep = std::getenv("TILLMORA_SHOP_REPORTS"))
    fs::copy_file("printed.txt", fs::path(keep) / (std::string(name) + ".txt"), fs::copy_options::overwrite_existing);
}

std::string date_text(int32_t day) { return format_mmddyy(day); }

// ---- the plain side ---------------------------------------------------------------------------

struct Plain {
  sqlite3* db = nullptr;
  explicit Plain(std::initializer_list<const char*> files) {
    bool first = true;
    for (const char* f : files) {
      const std::string path = std::string(f) + ".DAT";
      if (first) {
        check(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), db, "open");
        first = false;
      } else {
        const std::string sql = "ATTACH '" + path + "' AS " + f;
        check(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), db, "attach");
      }
    }
    check(sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr), db, "begin");
  }
  ~Plain() {
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close_v2(db);
  }
  sqlite3_stmt* prepare(const char* sql) {
    sqlite3_stmt* st = nullptr;
    check(sqlite3_prepare_v2(db, sql, -1, &st, nullptr), db, sql);
    stmts.push_back(st);
    return st;
  }
  std::vector<sqlite3_stmt*> stmts;
  void finish() {
    for (sqlite3_stmt* st : stmts) sqlite3_finalize(st);
    stmts.clear();
  }
};

std::string text_of(sqlite3_stmt* st, int col) {
  const unsigned char* t = sqlite3_column_text(st, col);
  return t ? reinterpret_cast<const char*>(t) : "";
}

// The key value a lookup on key k of a file seeks, for a record built by `fill`.
template <class Record, class Fill>
std::string key_value(const Layout& l, int k, Fill fill) {
  Record r;
  clear_record(l, &r);
  fill(r);
  return KeyCodec(l).sequence_start(k, reinterpret_cast<const unsigned char*>(&r));
}

void bind_blob(sqlite3_stmt* st, int i, const std::string& v) {
  sqlite3_bind_blob(st, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
}

// The customer's name by its code, through the customer key's index.
struct CustomerName {
  sqlite3_stmt* st;
  explicit CustomerName(Plain& p) : st(p.prepare("SELECT NAME FROM CSTMST WHERE K_KEY=?1")) {}
  std::string operator()(const std::string& code) {
    bind_blob(st, 1, key_value<CSTRecord>(files::CSTMST.layout(), 0, [&](CSTRecord& r) { r.CD = code; }));
    std::string name = sqlite3_step(st) == SQLITE_ROW ? text_of(st, 0) : "";
    sqlite3_reset(st);
    return name;
  }
};

void plain_invoice_list(benchmark::State& s) {
  for (auto _ : s) {
    Plain p{"INVOICE", "CSTMST", "RECD"};
    FILE* out = std::fopen("plain.txt", "w");
    sqlite3_stmt* inv = p.prepare(
        "SELECT INVNO, DATE, CSTCD, INVAMT, AMTPAID FROM INVOICE WHERE K_DATEKEY>=?1 AND DATE<=?2 "
        "ORDER BY K_DATEKEY, RECNO");
    sqlite3_stmt* rec = p.prepare(
        "SELECT INVNO, DT, AMTRECD, CHK_CASH, CHQNO FROM RECD WHERE K_RECKEY1>=?1 ORDER BY K_RECKEY1, RECNO");
    CustomerName name(p);
    bind_blob(inv, 1, key_value<INVRecord>(files::INVOICE.layout(), 2, [](INVRecord& r) { r.DATE = g_made.first_day; }));
    sqlite3_bind_int(inv, 2, g_made.last_day);
    double invoiced = 0, received = 0;
    while (sqlite3_step(inv) == SQLITE_ROW) {
      const int invno = sqlite3_column_int(inv, 0), date = sqlite3_column_int(inv, 1);
      const std::string customer = name(text_of(inv, 2));
      const double amount = sqlite3_column_double(inv, 3);
      bool any = false;
      if (sqlite3_column_double(inv, 4) != 0) {
        bind_blob(rec, 1, key_value<RECRecord>(files::RECD.layout(), 1, [&](RECRecord& r) { r.INVNO = invno; }));
        while (sqlite3_step(rec) == SQLITE_ROW && sqlite3_column_int(rec, 0) == invno) {
          const int dt = sqlite3_column_int(rec, 1);
          if (dt < g_made.first_day || dt > g_made.last_day) continue;
          const double paid = sqlite3_column_double(rec, 2);
          std::fprintf(out, " %6d   %8d  %-25.25s %10.2f  %10.2f  %-6.6s\r\n", invno, date, customer.c_str(), amount, paid,
                       text_of(rec, 4).c_str());
          received = round_to(received + paid, 2);
          any = true;
        }
        sqlite3_reset(rec);
      }
      if (!any) std::fprintf(out, " %6d   %8d  %-25.25s %10.2f\r\n", invno, date, customer.c_str(), amount);
      invoiced = round_to(invoiced + amount, 2);
    }
    std::fprintf(out, "INVOICE AMOUNT %.2f AMOUNT RECEIVED %.2f\r\n", invoiced, received);
    std::fclose(out);
    p.finish();
  }
}

void plain_aging(benchmark::State& s) {
  const int32_t now = today();
  for (auto _ : s) {
    Plain p{"INVOICE", "CSTMST"};
    FILE* out = std::fopen("plain.txt", "w");
    sqlite3_stmt* inv =
        p.prepare("SELECT CSTCD, INVNO, DATE, INVAMT, AMTPAID, AMTRET FROM INVOICE ORDER BY K_CSTKEY, RECNO");
    CustomerName name(p);
    double totals[4] = {0, 0, 0, 0}, group = 0;
    std::string current;
    bool named = false, any = false;
    auto end_group = [&] {
      if (group != 0) std::fprintf(out, "%79.2f\r\n", group);
    };
    while (sqlite3_step(inv) == SQLITE_ROW) {
      const std::string code = text_of(inv, 0);
      if (!any || code != current) {
        if (any) end_group();
        current = code;
        any = true;
        group = 0;
        named = false;
        name(code);
      }
      const int age = now - sqlite3_column_int(inv, 2);
      const int k = age <= 30 ? 1 : age <= 60 ? 2 : age <= 90 ? 3 : 4;
      const double balance = std::max(
          0.0, round_to(sqlite3_column_double(inv, 3) - sqlite3_column_double(inv, 4) - sqlite3_column_double(inv, 5), 2));
      totals[k - 1] = round_to(totals[k - 1] + balance, 2);
      group = round_to(group + balance, 2);
      if (balance == 0) continue;
      if (!named) std::fprintf(out, "\r\n* %s\r\n", current.c_str());
      named = true;
      std::fprintf(out, " %7d  %8d %*.2f\r\n", sqlite3_column_int(inv, 1), sqlite3_column_int(inv, 2), 9 + 13 * k, balance);
    }
    if (any) end_group();
    std::fprintf(out, "%.2f %.2f %.2f %.2f\r\n", totals[0], totals[1], totals[2], totals[3]);
    std::fclose(out);
    p.finish();
  }
}

void plain_stock_status(benchmark::State& s) {
  for (auto _ : s) {
    Plain p{"ITMMST"};
    FILE* out = std::fopen("plain.txt", "w");
    sqlite3_stmt* itm =
        p.prepare("SELECT PC, SC, CD, DESC1, UNIT, QTYBAL, ROL, RECNTCOST FROM ITMMST ORDER BY K_KEY, RECNO");
    double total = 0;
    while (sqlite3_step(itm) == SQLITE_ROW) {
      const double cost = sqlite3_column_double(itm, 7);
      const int qty = sqlite3_column_int(itm, 5);
      const double value = round_to(cost * qty, 2);
      total = round_to(total + value, 2);
      std::fprintf(out, " %-2.2s%-2.2s%-8.8s %-25.25s  %-2.2s     %5d   %5d %7.2f %10.2f\r\n", text_of(itm, 0).c_str(),
                   text_of(itm, 1).c_str(), text_of(itm, 2).c_str(), text_of(itm, 3).c_str(), text_of(itm, 4).c_str(),
                   qty, sqlite3_column_int(itm, 6), cost, value);
    }
    std::fprintf(out, "Total Stock Value  : %15.2f\r\n", total);
    std::fclose(out);
    p.finish();
  }
}

// ---- the keys -----------------------------------------------------------------------------------

void program_rebuild(benchmark::State& s) {
  for (auto _ : s)
    for (KeyedFile* f : files::all())
      if (f->build() != 0) s.SkipWithError(("build " + f->file_name()).c_str());
}

// Every key index of every file dropped and created again from its own definition, each file in
// one transaction.
void plain_rebuild(benchmark::State& s) {
  for (KeyedFile* f : files::all()) f->close();
  for (auto _ : s)
    for (KeyedFile* f : files::all()) {
      sqlite3* db = nullptr;
      check(sqlite3_open(f->file_name().c_str(), &db), db, "open");
      sqlite3_stmt* st = nullptr;
      check(sqlite3_prepare_v2(db, "SELECT name, sql FROM sqlite_master WHERE type='index' AND sql IS NOT NULL", -1, &st, nullptr),
            db, "indexes");
      std::vector<std::pair<std::string, std::string>> indexes;
      while (sqlite3_step(st) == SQLITE_ROW) indexes.emplace_back(text_of(st, 0), text_of(st, 1));
      sqlite3_finalize(st);
      check(sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), db, "begin");
      for (const auto& [name, sql] : indexes) {
        check(sqlite3_exec(db, ("DROP INDEX \"" + name + "\"").c_str(), nullptr, nullptr, nullptr), db, "drop");
        check(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), db, "create index");
      }
      check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db, "commit");
      sqlite3_close(db);
    }
  for (KeyedFile* f : files::all()) f->share();
}

// ---- the line table ---------------------------------------------------------------------------

// The time of one key in the invoice's line table: PgDn after PgDn (`alternate`: PgDn, PgUp, ...,
// so that each key shows another page even in a table of two pages).
void line_table_keys(benchmark::State& s, int32_t invno, bool alternate) {
  constexpr int kKeys = 100;
  for (auto _ : s) {
    s.PauseTiming();
    INV.INVNO = invno;
    if (files::INVOICE.get(INV_NOKEY) != 0) s.SkipWithError("invoice");
    TAX.CD = INV.TAXCD;
    files::TAXMST.get(TAX_KEY);
    NEWDOC = 0;
    invoicing::current_run() = {};
    screen::clear_script();
    using clock = std::chrono::steady_clock;
    clock::time_point first, last;
    screen::push_action([&] { first = clock::now(); });
    for (int k = 0; k < kKeys; ++k) screen::push_key(alternate && k % 2 ? PGUP : PGDN);
    screen::push_action([&] { last = clock::now(); });
    screen::push_key(CTRL_ESC);
    INVITMTBL();
    s.ResumeTiming();
    s.SetIterationTime(std::chrono::duration<double>(last - first).count() / kKeys);
  }
}

// ---- the repair -------------------------------------------------------------------------------

// The peak resident memory of CFIL repairing a copy of INVITM.DAT, over the size of the file;
// `damaged`: with a stretch of pages in the middle overwritten, so that part is read from pages.
void cfil_memory(benchmark::State& s, bool damaged) {
  const fs::path work = fs::path(g_dir) / (damaged ? "repair-damaged" : "repair-whole");
  double ratio = 0, peak = 0, size = 0;
  for (auto _ : s) {
    s.PauseTiming();
    fs::remove_all(work);
    fs::create_directories(work);
    fs::copy_file(fs::path(g_dir) / "INVITM.DAT", work / "INVITM.DAT");
    std::ofstream(work / "tillmora.conf") << "file_owner = BENCH\n";
    size = static_cast<double>(fs::file_size(work / "INVITM.DAT"));
    if (damaged) {
      std::fstream f(work / "INVITM.DAT", std::ios::in | std::ios::out | std::ios::binary);
      f.seekp(static_cast<std::streamoff>(size / 2));
      const std::string junk(65536, '\x5A');
      f.write(junk.data(), static_cast<std::streamsize>(junk.size()));
    }
    s.ResumeTiming();
    const pid_t pid = fork();
    if (pid == 0) {
      if (chdir(work.c_str()) != 0) _exit(3);
      execl(TILLMORA_CFIL, "CFIL", "BENCH", "INVITM", static_cast<char*>(nullptr));
      _exit(127);
    }
    // The child's own high-water mark (VmHWM), read while it runs: the rusage of a forked child
    // would count the parent's memory it started from.
    int status = 0;
    peak = 0;
    const std::string proc = "/proc/" + std::to_string(pid);
    while (waitpid(pid, &status, WNOHANG) == 0) {
      usleep(10000);
      std::string name;
      std::getline(std::ifstream(proc + "/comm"), name);
      if (name != "CFIL") continue;  // not yet the program itself
      std::ifstream in(proc + "/status");
      for (std::string line; std::getline(in, line);)
        if (line.starts_with("VmHWM:")) peak = std::max(peak, std::atof(line.c_str() + 6) * 1024.0);
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) s.SkipWithError("CFIL failed");
    ratio = peak / size;
  }
  s.counters["memory_over_size"] = ratio;
  s.counters["peak_MB"] = peak / 1e6;
  s.counters["file_MB"] = size / 1e6;
  fs::remove_all(work);
}

// Each run's time per iteration and its counters, by the name it was registered with.
class Reporter : public benchmark::ConsoleReporter {
 public:
  std::map<std::string, double> ns, counter;
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs) {
      if (r.error_occurred) continue;
      ns[r.run_name.function_name] = r.GetAdjustedRealTime();
      for (const auto& [name, c] : r.counters) counter[r.run_name.function_name + ":" + name] = c.value;
    }
    ConsoleReporter::ReportRuns(runs);
  }
};

}  // namespace

int main(int argc, char** argv) {
  std::vector<char*> args;
  bool quick = false;
  double scale = 1;
  for (int i = 0; i < argc; ++i) {
    if (std::strcmp(argv[i], "--quick") == 0)
      quick = true;
    else if (std::strcmp(argv[i], "--scale") == 0 && i + 1 < argc)
      scale = std::atof(argv[++i]);
    else
      args.push_back(argv[i]);
  }
  const bench::ShopSize size = quick ? bench::quick_shop() : bench::shop_of_scale(scale);
  char tmpl[] = "/tmp/tillmora-shop-XXXXXX";
  g_dir = mkdtemp(tmpl);
  const auto t0 = std::chrono::steady_clock::now();
  g_made = bench::make_shop(g_dir, size);
  g_big = size.invoices + 1;
  g_small = size.invoices + 2;
  g_two_pages = size.invoices + 3;
  if (bench::add_invoice_with_lines(g_big, 5000) == 0 || bench::add_invoice_with_lines(g_small, 5) == 0 ||
      bench::add_invoice_with_lines(g_two_pages, 12) == 0) {
    std::fprintf(stderr, "the line table's invoices: %s\n", ERROR().c_str());
    return 1;
  }
  std::printf("# shop: %d customers, %d items, %d invoices, %lld lines, %lld receipts, made in %.1f s\n", size.customers,
              size.items, size.invoices, static_cast<long long>(g_made.lines), static_cast<long long>(g_made.receipts),
              std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());

  screen::use_memory_backend();
  std::ofstream("PORTS.CFG") << "LPT1 = printed.txt\n";
  PRINTTOSCREEN = "N";
  const std::string from = date_text(g_made.first_day), to = date_text(g_made.last_day);
  files::ITMMST.set(ITM_KEY);
  files::ITMMST.next();
  const std::string first_item(ITM.CDGRP.view());
  CLEAR(ITM, 1);
  files::ITMMST.set(ITM_KEY, ITM_KEY);
  files::ITMMST.previous();
  const std::string last_item(ITM.CDGRP.view());

  const int reps = quick ? 5 : 2;
  auto add = [&](const char* name, auto fn, int iterations) {
    return benchmark::RegisterBenchmark(name, fn)->Iterations(iterations)->Unit(benchmark::kMillisecond);
  };
  add("program/invoice_list", [&](benchmark::State& s) { program_report(s, "invoice_list", INVLSTDT, {from, to}); }, reps);
  add("plain/invoice_list", plain_invoice_list, reps);
  add("program/aging", [](benchmark::State& s) { program_report(s, "aging", ARREPORT, {}); }, reps);
  add("plain/aging", plain_aging, reps);
  add("program/stock_status",
      [&](benchmark::State& s) { program_report(s, "stock_status", ITMSTAT, {first_item, last_item}, true); }, reps * 3);
  add("plain/stock_status", plain_stock_status, reps * 3);
  add("program/rebuild", program_rebuild, 1);
  add("plain/rebuild", plain_rebuild, 1);
  const std::pair<const char*, std::function<void(benchmark::State&)>> keys[] = {
      {"program/pgdn_5000", [](benchmark::State& s) { line_table_keys(s, g_big, false); }},
      {"program/pgdn_5", [](benchmark::State& s) { line_table_keys(s, g_small, false); }},
      {"program/page_5000", [](benchmark::State& s) { line_table_keys(s, g_big, true); }},
      {"program/page_12", [](benchmark::State& s) { line_table_keys(s, g_two_pages, true); }}};
  for (const auto& [name, fn] : keys) add(name, fn, reps * 2)->UseManualTime()->Unit(benchmark::kMicrosecond);
  add("program/cfil_damaged", [](benchmark::State& s) { cfil_memory(s, true); }, 1);
  add("program/cfil_whole", [](benchmark::State& s) { cfil_memory(s, false); }, 1);

  int ac = static_cast<int>(args.size());
  benchmark::Initialize(&ac, args.data());
  Reporter rep;
  benchmark::RunSpecifiedBenchmarks(&rep);

  auto ratio = [&](const char* name, const std::string& a, const std::string& b) {
    const double x = rep.ns[a], y = rep.ns[b];
    if (x > 0 && y > 0) std::printf("ratio %s %.3f\n", name, x / y);
  };
  for (const char* r : {"invoice_list", "aging", "stock_status", "rebuild"})
    ratio(r, std::string("program/") + r, std::string("plain/") + r);
  ratio("line_table_pgdn", "program/pgdn_5000", "program/pgdn_5");
  // The same keys showing a page each: 5,000 lines against 12.
  ratio("line_table_page", "program/page_5000", "program/page_12");
  for (const char* kind : {"damaged", "whole"})
    std::printf("ratio cfil_memory_%s %.3f\n", kind, rep.counter["program/cfil_" + std::string(kind) + ":memory_over_size"]);

  for (KeyedFile* f : files::all())
    if (f->is_open()) f->close();
  std::error_code ec;
  fs::current_path("/", ec);
  fs::remove_all(g_dir, ec);
  return 0;
}
