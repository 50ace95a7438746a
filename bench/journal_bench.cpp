// The price of the journal, side by side in one run on a shop of the generator's small size (its
// records and their journal already there): a document's unit of work (an invoice header added,
// three lines added, three items' stock rewritten, the invoice number counter rewritten) with its
// journal entries against the same unit without, and one PUT outside a unit (with the journal a
// unit of its own) against the same PUT without. The two sides alternate round by round (which
// goes first alternates too), so that the files grow alike on both and a slow moment of the disk
// falls on both. Prints "ratio journal_unit VALUE" and "ratio journal_single_put VALUE" (with the
// journal / without, the medians of the rounds).
//
// bench-journal [--quick] [--backend sqlite|postgresql] [--only with|without]: --quick runs fewer
// rounds; postgresql puts the shop on the server that TILLMORA_TEST_POSTGRES names, or on one of
// the run's own; --only runs one side alone and prints no ratio: a trace of the run (strace, the
// server's log, a libpq trace) is cut into its parts by the lines "# part units", "# part puts"
// and "# part end" written before each, and on PostgreSQL by the statements SELECT
// 'bench-journal: units' (puts, end) sent to the server.
#include <libpq-fe.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "bench_support.h"
#include "files/journal.h"
#include "files/records.h"
#include "pg_server.h"
#include "shop_generator.h"

using namespace tillmora;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "bench-journal: %s: %s\n", what, ERROR().c_str());
  std::exit(1);
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  return n == 0 ? 0 : n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

struct Sides {
  double with = 0, without = 0;  // microseconds per operation, median of the rounds
};

// `rounds` rounds of `per_round` operations on each side; `op` does one and returns the
// microseconds it counts (what it does besides, to prepare, stays out of the figure).
// Both sides, or (only: 'w' or 'o') the side with or without the journal alone.
Sides side_by_side(int rounds, int per_round, char only, const std::function<double()>& op) {
  std::vector<double> with, without;
  for (int r = 0; r < rounds; ++r) {
    for (int k = 0; k < 2; ++k) {
      const bool on = (r + k) % 2 == 0;
      if (only && on != (only == 'w')) continue;
      files::testing::set_journal(on);
      double us = 0;
      for (int i = 0; i < per_round; ++i) us += op();
      (on ? with : without).push_back(us / per_round);
    }
  }
  files::testing::set_journal(true);
  return {median(with), median(without)};
}

double since(Clock::time_point t0) {
  return std::chrono::duration<double, std::micro>(Clock::now() - t0).count();
}

int32_t g_next_invoice = 0;
int g_next_item = 0;

// The whole unit: the generator's invoice of three lines, with their items' stock and the counter.
double invoice_unit() {
  const auto t0 = Clock::now();
  if (bench::add_invoice_with_lines(++g_next_invoice, 3) == 0) fail("invoice");
  return since(t0);
}

// The PUT alone: the item is read and held before the clock starts.
double single_put() {
  CLEAR(ITM);
  ITM.CDGRP = bench::shop_item(g_next_item++ % 500);
  files::ITMMST.hold();
  if (files::ITMMST.get(ITM_KEY) != 0) fail("item");
  ITM.QTYBAL = ITM.QTYBAL - 1;
  const auto t0 = Clock::now();
  if (files::ITMMST.put() != 0) fail("put");
  return since(t0);
}

// In a traced run: the part that begins, written out at once and told to the server.
void mark(bool traced, PGconn* pg, const char* part) {
  if (!traced) return;
  std::printf("# part %s\n", part);
  std::fflush(stdout);
  if (pg) PQclear(PQexec(pg, ("SELECT 'bench-journal: " + std::string(part) + "'").c_str()));
}

void drop_schema(const std::string& conninfo, const std::string& schema) {
  PGconn* pg = PQconnectdb(conninfo.c_str());
  if (PQstatus(pg) == CONNECTION_OK) {
    PQclear(PQexec(pg, "SET client_min_messages = warning"));
    PQclear(PQexec(pg, ("DROP SCHEMA IF EXISTS " + schema + " CASCADE").c_str()));
  }
  PQfinish(pg);
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<char*> args;
  const bool quick = bench::quick_from(argc, argv, args);
  const bool postgres = bench::postgres_from(args, "bench-journal");
  char only = 0;
  for (std::size_t i = 1; i < args.size(); ++i) {
    const bool side = std::strcmp(args[i], "--only") == 0 && i + 1 < args.size() &&
                      (std::strcmp(args[i + 1], "with") == 0 || std::strcmp(args[i + 1], "without") == 0);
    if (!side) {
      std::fprintf(stderr, "usage: bench-journal [--quick] [--backend sqlite|postgresql] [--only with|without]\n");
      return 2;
    }
    only = std::strcmp(args[++i], "with") == 0 ? 'w' : 'o';
  }
  char tmpl[] = "/tmp/tillmora-bench-journal-XXXXXX";
  const std::string dir = mkdtemp(tmpl);
  bench::PgServer server;
  const std::string schema = "bench_journal_" + std::to_string(getpid());
  if (postgres) {
    if (!server.start("bench-journal")) return 1;
    std::ofstream(dir + "/tillmora.conf") << "database = " << server.conninfo() << "\ndatabase_schema = " << schema
                                          << "\n";
  }
  const bench::ShopSize size = bench::quick_shop();
  const auto made_at = Clock::now();
  bench::make_shop(dir, size);
  std::printf("# a shop of %d customers, %d items, %d invoices made in %.1f s (%s)\n", size.customers, size.items,
              size.invoices, since(made_at) / 1e6, postgres ? "postgresql" : "sqlite");
  files::set_operation("INVTBL");
  g_next_invoice = size.invoices;

  PGconn* marks = only && postgres ? PQconnectdb(server.conninfo().c_str()) : nullptr;
  const int rounds = quick ? 8 : 30;
  mark(only, marks, "units");
  const Sides unit = side_by_side(rounds, quick ? 5 : 10, only, invoice_unit);
  mark(only, marks, "puts");
  const Sides put = side_by_side(rounds, quick ? 10 : 20, only, single_put);
  mark(only, marks, "end");
  if (marks) PQfinish(marks);

  for (KeyedFile* f : files::all())
    if (f->is_open()) f->close();
  std::error_code ec;
  fs::current_path("/", ec);
  fs::remove_all(dir, ec);
  if (postgres) {
    drop_schema(server.conninfo(), schema);
    server.stop();
  }
  std::printf("# journal_unit: %.0f us with the journal, %.0f us without\n", unit.with, unit.without);
  std::printf("# journal_single_put: %.0f us with the journal, %.0f us without\n", put.with, put.without);
  if (only) return 0;
  if (unit.without > 0) std::printf("ratio journal_unit %.3f\n", unit.with / unit.without);
  if (put.without > 0) std::printf("ratio journal_single_put %.3f\n", put.with / put.without);
  return 0;
}
