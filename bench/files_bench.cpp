// The keyed-file layer against the fastest plain way to do the same work on the same engine, side
// by side in one run: ADD, GET by key, GET by record number, a SET with two NEXTs, a full NEXT
// scan, SKIP, PUT, RECORDS, many ADDs in one unit of work against batched inserts, and the
// rebuild of the keys against CREATE INDEX on the same columns (of the plain table;
// build_same_file: of the key columns in the layer's own file), on a customer file of 10,000 and
// 1,000,000 records (--quick: 10,000 and 100,000). The plain reads run inside one read
// transaction, their fastest form. Prints one line "ratio NAME VALUE" (layer time / plain time)
// per operation, and records_scale (RECORDS at the largest size over RECORDS at the smallest).
//
// --backend sqlite (the default): the data files against plain SQLite statements.
// --backend postgresql: the layer on a PostgreSQL shop against plain libpq (files_bench_pg.cpp);
// the server is the one TILLMORA_TEST_POSTGRES names, or one of the benchmark's own.
#include <benchmark/benchmark.h>

#include "bench_support.h"
#include <sqlite3.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "files/records.h"
#include "files/sql.h"
#include "files/unit.h"
#include "files_bench.h"

using namespace tillmora;
using namespace tillmora::bench;
namespace fs = std::filesystem;

namespace tillmora::bench {
const char* const kTypes[10] = {"RET", "WHO", "DIST", "GOV", "EDU", "MED", "WEB", "CASH", "NET30", "VIP"};
const char* const kFixed[kFixedCount] = {"Some Company Inc.", "12 Main Street", "Springfield", "IL",
                                         "62701",             "NET 30",         "217-555-0100"};
}

namespace {

std::map<int64_t, Data> g_data;
bool g_postgres = false;
int64_t g_open = 0;  // the size whose CSTMST.DAT the layer has open

const char* kRawColumns =
    "cd TEXT, type TEXT, name TEXT, conm TEXT, add1 TEXT, add2 TEXT, city TEXT, state TEXT, zip TEXT, "
    "terms TEXT, wrkphone TEXT, homephone TEXT, remarks1 TEXT, remarks2 TEXT, totsales REAL, "
    "lastbghtdt INTEGER, lastbghtamt REAL";
const int kRawCount = 17;

void fill(sqlite3* db, const std::string& sql, int64_t n) {
  check(sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr), db, "begin");
  sqlite3_stmt* st = nullptr;
  check(sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr), db, "prepare fill");
  for (int64_t i = 1; i <= n; ++i) {
    std::string cd = code_of(i), name = name_of(i);
    sqlite3_bind_int64(st, 1, i);
    sqlite3_bind_text(st, 2, cd.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(st, 3, kTypes[i % 10], -1, SQLITE_STATIC);
    sqlite3_bind_text(st, 4, name.c_str(), -1, SQLITE_TRANSIENT);
    for (int c = 0; c < kFixedCount; ++c) sqlite3_bind_text(st, 5 + c, kFixed[c], -1, SQLITE_STATIC);
    check(sqlite3_step(st), db, "fill");
    sqlite3_reset(st);
  }
  sqlite3_finalize(st);
  check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db, "commit");
}

// The layer's file: created by the layer, filled with plain inserts, keys rebuilt by the layer;
// the plain table, with the same journal and durability settings as the data files (the
// rollback journal, which units of work need) and an index per key.
void sqlite_make(Data& d) {
  const int64_t n = d.n;
  if (files::CSTMST.create() != 0) std::exit(1);
  {
    sqlite3* db = nullptr;
    sqlite3_open("CSTMST.DAT", &db);
    fill(db,
         "INSERT INTO CSTMST(RECNO, CD, TYPE, NAME, CONM, ADD1, CITY, STATE, ZIP, TERMS, WRKPHONE) "
         "VALUES(?,?,?,?,?,?,?,?,?,?,?)",
         n);
    sqlite3_close(db);
  }
  if (files::CSTMST.share() != KEY_FILE_MUST_BE_REBUILT || files::CSTMST.build() != 0) {
    std::fprintf(stderr, "build failed: %s\n", ERROR().c_str());
    std::exit(1);
  }
  files::CSTMST.close();
  files::CSTMST.share();
  sqlite3_open("RAW.DB", &d.raw);
  sqlite3_exec(d.raw, "PRAGMA journal_mode=DELETE; PRAGMA synchronous=FULL", nullptr, nullptr, nullptr);
  sqlite3_exec(d.raw, (std::string("CREATE TABLE raw(id INTEGER PRIMARY KEY, ") + kRawColumns + ")").c_str(),
               nullptr, nullptr, nullptr);
  fill(d.raw,
       "INSERT INTO raw(id, cd, type, name, conm, add1, city, state, zip, terms, wrkphone) "
       "VALUES(?,?,?,?,?,?,?,?,?,?,?)",
       n);
  sqlite3_exec(d.raw, "CREATE UNIQUE INDEX raw_cd ON raw(cd); CREATE INDEX raw_type ON raw(type, cd)", nullptr,
               nullptr, nullptr);
}

}  // namespace

Data& tillmora::bench::data(int64_t n) {
  auto it = g_data.find(n);
  if (it != g_data.end()) {
    if (g_open != n) {
      files::CSTMST.close();
      fs::current_path(it->second.dir);
      files::CSTMST.share();
      g_open = n;
    }
    return it->second;
  }
  if (files::CSTMST.is_open()) files::CSTMST.close();
  Data d;
  d.n = n;
  char tmpl[] = "/tmp/tillmora-bench-XXXXXX";
  d.dir = mkdtemp(tmpl);
  fs::current_path(d.dir);
  if (g_postgres) {
    pg_make(d);
  } else {
    sqlite_make(d);
  }
  g_open = n;
  std::mt19937 rng(42);
  for (int i = 0; i < 4096; ++i) {
    d.ids.push_back(1 + static_cast<int64_t>(rng() % n));
    d.codes.push_back(code_of(d.ids.back()));
  }
  return g_data.emplace(n, std::move(d)).first->second;
}

Data& tillmora::bench::data_of_open() { return g_data.at(g_open); }

namespace {

// Reads every column of the current row, as the layer does into its buffer.
int64_t read_row(sqlite3_stmt* st, int first) {
  int64_t sum = 0;
  for (int c = first; c < first + kRawCount; ++c) {
    switch (sqlite3_column_type(st, c)) {
      case SQLITE_TEXT: sum += sqlite3_column_bytes(st, c) + sqlite3_column_text(st, c)[0]; break;
      case SQLITE_INTEGER: sum += sqlite3_column_int64(st, c); break;
      case SQLITE_FLOAT: sum += static_cast<int64_t>(sqlite3_column_double(st, c)); break;
      default: break;
    }
  }
  return sum;
}

struct Prepared {
  sqlite3_stmt* st = nullptr;
  Prepared(sqlite3* db, const std::string& sql) { check(sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr), db, sql.c_str()); }
  ~Prepared() { sqlite3_finalize(st); }
};

// The plain side reads inside one read transaction for the whole run of a benchmark.
struct ReadTransaction {
  sqlite3* db;
  explicit ReadTransaction(sqlite3* d) : db(d) { check(sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr), db, "begin"); }
  ~ReadTransaction() { sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr); }
};

// ---- the layer ----

void layer_get_key(benchmark::State& s) {
  Data& d = data(s.range(0));
  std::size_t i = 0;
  for (auto _ : s) {
    CST.CD = d.codes[i++ % d.codes.size()];
    if (files::CSTMST.get(CST_KEY) != 0) s.SkipWithError("get");
    benchmark::DoNotOptimize(CST);
  }
}
void raw_get_key(benchmark::State& s) {
  Data& d = data(s.range(0));
  Prepared p(d.raw, "SELECT * FROM raw WHERE cd=?");
  ReadTransaction tx(d.raw);
  std::size_t i = 0;
  for (auto _ : s) {
    const std::string& cd = d.codes[i++ % d.codes.size()];
    sqlite3_bind_text(p.st, 1, cd.data(), static_cast<int>(cd.size()), SQLITE_STATIC);
    if (sqlite3_step(p.st) != SQLITE_ROW) s.SkipWithError("raw get");
    benchmark::DoNotOptimize(read_row(p.st, 1));
    sqlite3_reset(p.st);
  }
}

void layer_get_recno(benchmark::State& s) {
  Data& d = data(s.range(0));
  std::mt19937 rng(7);
  for (auto _ : s) {
    if (files::CSTMST.get(static_cast<int32_t>(1 + rng() % d.n)) != 0) s.SkipWithError("get");
    benchmark::DoNotOptimize(CST);
  }
}
void raw_get_recno(benchmark::State& s) {
  Data& d = data(s.range(0));
  Prepared p(d.raw, "SELECT * FROM raw WHERE id=?");
  ReadTransaction tx(d.raw);
  std::mt19937 rng(7);
  for (auto _ : s) {
    sqlite3_bind_int64(p.st, 1, static_cast<int64_t>(1 + rng() % d.n));
    if (sqlite3_step(p.st) != SQLITE_ROW) s.SkipWithError("raw get");
    benchmark::DoNotOptimize(read_row(p.st, 1));
    sqlite3_reset(p.st);
  }
}

void layer_scan(benchmark::State& s) {
  Data& d = data(s.range(0));
  for (auto _ : s) {
    int64_t n = 0;
    files::CSTMST.set(CST_TYPEKEY);
    while (files::CSTMST.next() == 0) ++n;
    if (n != d.n) s.SkipWithError("scan count");
  }
  s.SetItemsProcessed(s.iterations() * d.n);
}
void raw_scan(benchmark::State& s) {
  Data& d = data(s.range(0));
  Prepared p(d.raw, "SELECT * FROM raw ORDER BY type, cd");
  ReadTransaction tx(d.raw);
  for (auto _ : s) {
    int64_t n = 0;
    while (sqlite3_step(p.st) == SQLITE_ROW) {
      benchmark::DoNotOptimize(read_row(p.st, 1));
      ++n;
    }
    sqlite3_reset(p.st);
    if (n != d.n) s.SkipWithError("raw scan count");
  }
  s.SetItemsProcessed(s.iterations() * d.n);
}

constexpr int kSkip = 50;
void layer_skip(benchmark::State& s) {
  Data& d = data(s.range(0));
  for (auto _ : s) {
    int64_t n = 0;
    files::CSTMST.set(CST_TYPEKEY);
    while (!files::CSTMST.eof()) {
      files::CSTMST.skip(kSkip);
      ++n;
    }
    benchmark::DoNotOptimize(n);
  }
  s.SetItemsProcessed(s.iterations() * d.n);
}
void raw_skip(benchmark::State& s) {
  Data& d = data(s.range(0));
  Prepared p(d.raw, "SELECT id FROM raw ORDER BY type, cd");
  ReadTransaction tx(d.raw);
  for (auto _ : s) {
    int64_t n = 0;
    while (sqlite3_step(p.st) == SQLITE_ROW) {
      if (++n % kSkip == 0) benchmark::DoNotOptimize(sqlite3_column_int64(p.st, 0));
    }
    sqlite3_reset(p.st);
  }
  s.SetItemsProcessed(s.iterations() * d.n);
}

void layer_put(benchmark::State& s) {
  data(s.range(0));
  files::CSTMST.get(1);
  int i = 0;
  for (auto _ : s) {
    CST.NAME = "Renamed " + std::to_string(i++);
    if (files::CSTMST.put() != 0) s.SkipWithError("put");
  }
}
void raw_put(benchmark::State& s) {
  Data& d = data(s.range(0));
  Prepared p(d.raw, "UPDATE raw SET cd=?,type=?,name=?,conm=?,add1=?,add2=?,city=?,state=?,zip=?,terms=?,"
                    "wrkphone=?,homephone=?,remarks1=?,remarks2=?,totsales=?,lastbghtdt=?,lastbghtamt=? WHERE id=1");
  std::string cd = code_of(1);
  int i = 0;
  for (auto _ : s) {
    std::string name = "Renamed " + std::to_string(i++);
    sqlite3_bind_text(p.st, 1, cd.c_str(), -1, SQLITE_STATIC);
    sqlite3_bind_text(p.st, 2, "RET", -1, SQLITE_STATIC);
    sqlite3_bind_text(p.st, 3, name.c_str(), -1, SQLITE_TRANSIENT);
    for (int c = 4; c <= 14; ++c) sqlite3_bind_text(p.st, c, "x", -1, SQLITE_STATIC);
    for (int c = 15; c <= 17; ++c) sqlite3_bind_int(p.st, c, 0);
    if (sqlite3_step(p.st) != SQLITE_DONE) s.SkipWithError("raw put");
    sqlite3_reset(p.st);
  }
}

void layer_add(benchmark::State& s) {
  Data& d = data(s.range(0));
  static int64_t next = 0;
  for (auto _ : s) {
    CLEAR(CST);
    CST.CD = "Z-" + std::to_string(next++ % 9999);
    CST.TYPE = "NEW";
    CST.NAME = "Added";
    if (files::CSTMST.add() != 0) {
      s.SkipWithError("add");
      break;
    }
    s.PauseTiming();
    files::CSTMST.erase();  // keeps the file at its size
    s.ResumeTiming();
  }
  (void)d;
}
void raw_add(benchmark::State& s) {
  Data& d = data(s.range(0));
  Prepared ins(d.raw, "INSERT INTO raw(cd, type, name) VALUES(?, 'NEW', 'Added')");
  Prepared del(d.raw, "DELETE FROM raw WHERE id=?");
  static int64_t next = 0;
  for (auto _ : s) {
    std::string cd = "Z-" + std::to_string(next++ % 9999);
    sqlite3_bind_text(ins.st, 1, cd.c_str(), -1, SQLITE_TRANSIENT);
    if (sqlite3_step(ins.st) != SQLITE_DONE) {
      s.SkipWithError("raw add");
      break;
    }
    sqlite3_reset(ins.st);
    s.PauseTiming();
    sqlite3_bind_int64(del.st, 1, sqlite3_last_insert_rowid(d.raw));
    sqlite3_step(del.st);
    sqlite3_reset(del.st);
    s.ResumeTiming();
  }
}

void layer_records(benchmark::State& s) {
  Data& d = data(s.range(0));
  for (auto _ : s)
    if (files::CSTMST.records(CST_TYPEKEY) != d.n) s.SkipWithError("records");
}
void raw_records(benchmark::State& s) {
  Data& d = data(s.range(0));
  Prepared p(d.raw, "SELECT COUNT(*) FROM raw");
  ReadTransaction tx(d.raw);
  for (auto _ : s) {
    sqlite3_step(p.st);
    if (sqlite3_column_int64(p.st, 0) != d.n) s.SkipWithError("raw records");
    sqlite3_reset(p.st);
  }
}

// A SET on the alternate key followed by two NEXTs, as a lookup that reads a record or two.
void layer_set_next(benchmark::State& s) {
  Data& d = data(s.range(0));
  std::size_t i = 0;
  for (auto _ : s) {
    CLEAR(CST);
    CST.TYPE = kTypes[d.ids[i % d.ids.size()] % 10];
    CST.CD = d.codes[i++ % d.codes.size()];
    files::CSTMST.set(CST_TYPEKEY, CST_TYPEKEY);
    if (files::CSTMST.next() != 0 || files::CSTMST.next() != 0) s.SkipWithError("set next");
    benchmark::DoNotOptimize(CST);
  }
}
void raw_set_next(benchmark::State& s) {
  Data& d = data(s.range(0));
  Prepared p(d.raw, "SELECT * FROM raw WHERE (type, cd) >= (?1, ?2) ORDER BY type, cd");
  ReadTransaction tx(d.raw);
  std::size_t i = 0;
  for (auto _ : s) {
    const char* type = kTypes[d.ids[i % d.ids.size()] % 10];
    const std::string& cd = d.codes[i++ % d.codes.size()];
    sqlite3_bind_text(p.st, 1, type, -1, SQLITE_STATIC);
    sqlite3_bind_text(p.st, 2, cd.data(), static_cast<int>(cd.size()), SQLITE_STATIC);
    for (int k = 0; k < 2; ++k) {
      if (sqlite3_step(p.st) != SQLITE_ROW) s.SkipWithError("raw set next");
      benchmark::DoNotOptimize(read_row(p.st, 1));
    }
    sqlite3_reset(p.st);
  }
}

// Many new records in one unit of work (an import), against batched inserts in one transaction.
constexpr int kBulk = 1000;
void layer_bulk_add(benchmark::State& s) {
  data(s.range(0));
  static int64_t next = 0;
  for (auto _ : s) {
    files::Unit unit{files::CSTMST};
    for (int i = 0; i < kBulk; ++i) {
      CLEAR(CST);
      CST.CD = "-" + bench::spread_code(next++, 5);
      CST.TYPE = kTypes[i % 10];
      CST.NAME = "Imported";
      CST.CITY = "Springfield";
      if (files::CSTMST.add() != 0) s.SkipWithError("bulk add");
    }
    if (unit.commit() != 0) s.SkipWithError("bulk commit");
  }
  s.SetItemsProcessed(s.iterations() * kBulk);
}
void raw_bulk_add(benchmark::State& s) {
  Data& d = data(s.range(0));
  // Every column written, as the layer stores every field of the record.
  Prepared ins(d.raw, "INSERT INTO raw(cd, type, name, conm, add1, add2, city, state, zip, terms, wrkphone, homephone, "
                      "remarks1, remarks2, totsales, lastbghtdt, lastbghtamt) "
                      "VALUES(?, ?, 'Imported', '', '', '', 'Springfield', '', '', '', '', '', '', '', 0, 0, 0)");
  static int64_t next = 0;
  for (auto _ : s) {
    check(sqlite3_exec(d.raw, "BEGIN", nullptr, nullptr, nullptr), d.raw, "begin");
    for (int i = 0; i < kBulk; ++i) {
      std::string cd = "-" + bench::spread_code(next++, 5);
      sqlite3_bind_text(ins.st, 1, cd.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_text(ins.st, 2, kTypes[i % 10], -1, SQLITE_STATIC);
      if (sqlite3_step(ins.st) != SQLITE_DONE) s.SkipWithError("raw bulk add");
      sqlite3_reset(ins.st);
    }
    check(sqlite3_exec(d.raw, "COMMIT", nullptr, nullptr, nullptr), d.raw, "commit");
  }
  s.SetItemsProcessed(s.iterations() * kBulk);
}

// The rebuild of every key of a file whose indexes are gone (as start-up finds it), against
// CREATE INDEX of the same columns on the plain table.
void drop_indexes(const char* file, const char* sql) {
  sqlite3* db = nullptr;
  sqlite3_open(file, &db);
  check(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), db, "drop indexes");
  sqlite3_close(db);
}
void layer_build(benchmark::State& s) {
  data(s.range(0));
  for (auto _ : s) {
    s.PauseTiming();
    files::CSTMST.close();
    if (g_postgres)
      pg_drop_layer_indexes();
    else
      drop_indexes("CSTMST.DAT", "DROP INDEX CSTMST_KEY; DROP INDEX CSTMST_TYPEKEY");
    if (files::CSTMST.share() != KEY_FILE_MUST_BE_REBUILT) s.SkipWithError("share");
    s.ResumeTiming();
    if (files::CSTMST.build() != 0) s.SkipWithError("build");
  }
}
// The same CREATE INDEX statements that the layer ends with, on its own file: what the rebuild
// costs beyond the plain index builds of its key columns.
void raw_build_same_file(benchmark::State& s) {
  data(s.range(0));
  files::CSTMST.close();
  sqlite3* db = nullptr;
  sqlite3_open("CSTMST.DAT", &db);
  for (auto _ : s) {
    s.PauseTiming();
    check(sqlite3_exec(db, "DROP INDEX CSTMST_KEY; DROP INDEX CSTMST_TYPEKEY", nullptr, nullptr, nullptr), db, "drop");
    s.ResumeTiming();
    check(sqlite3_exec(db, "BEGIN; CREATE UNIQUE INDEX \"CSTMST_KEY\" ON \"CSTMST\"(\"K_KEY\"); "
                           "CREATE INDEX \"CSTMST_TYPEKEY\" ON \"CSTMST\"(\"K_TYPEKEY\"); COMMIT",
                       nullptr, nullptr, nullptr),
          db, "create index");
  }
  sqlite3_close(db);
  files::CSTMST.share();
}
void raw_build(benchmark::State& s) {
  Data& d = data(s.range(0));
  for (auto _ : s) {
    s.PauseTiming();
    check(sqlite3_exec(d.raw, "DROP INDEX raw_cd; DROP INDEX raw_type", nullptr, nullptr, nullptr), d.raw, "drop");
    s.ResumeTiming();
    check(sqlite3_exec(d.raw, "BEGIN; CREATE UNIQUE INDEX raw_cd ON raw(cd); CREATE INDEX raw_type ON raw(type, cd); COMMIT",
                       nullptr, nullptr, nullptr),
          d.raw, "create index");
  }
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<char*> args;
  const std::vector<int64_t> sizes = bench::sizes_from(argc, argv, args);
  g_postgres = bench::postgres_from(args, "bench-files");
  // Each operation: the layer, and the plain way on SQLite and on the server.
  using Run = void (*)(benchmark::State&);
  struct Pair {
    const char* name;
    Run layer, sqlite_raw, postgres_raw;
    int iterations = 0;  // fixed, for work that grows the file: both sides grow it alike
    Run raw() const { return g_postgres ? postgres_raw : sqlite_raw; }
  };
  const Pair pairs[] = {
      {"add", layer_add, raw_add, pg_raw_add},
      {"get_key", layer_get_key, raw_get_key, pg_raw_get_key},
      {"get_recno", layer_get_recno, raw_get_recno, pg_raw_get_recno},
      {"scan", layer_scan, raw_scan, pg_raw_scan},
      {"skip", layer_skip, raw_skip, pg_raw_skip},
      {"put", layer_put, raw_put, pg_raw_put},
      {"records", layer_records, raw_records, pg_raw_records},
      {"set_next", layer_set_next, raw_set_next, pg_raw_set_next},
      {"build", layer_build, raw_build, pg_raw_build},
      {"build_same_file", layer_build, raw_build_same_file, pg_raw_build_same_file},
      {"bulk_add", layer_bulk_add, raw_bulk_add, pg_raw_bulk_add, 30}};
  if (g_postgres) pg_start();
  for (int64_t n : sizes)
    for (const Pair& p : pairs) {
      for (auto [side, run] : {std::pair{"layer/", p.layer}, std::pair{"raw/", p.raw()}}) {
        auto* b = benchmark::RegisterBenchmark((side + std::string(p.name)).c_str(), run)->Arg(n)->Unit(benchmark::kMicrosecond);
        if (p.iterations) b->Iterations(p.iterations);
      }
    }
  int ac = static_cast<int>(args.size());
  benchmark::Initialize(&ac, args.data());
  bench::Collector rep;
  benchmark::RunSpecifiedBenchmarks(&rep);
  if (files::CSTMST.is_open()) files::CSTMST.close();
  for (auto& [n, d] : g_data) {
    if (d.raw) sqlite3_close(d.raw);
    std::error_code ec;
    fs::current_path("/", ec);
    fs::remove_all(d.dir, ec);
  }
  if (g_postgres) pg_stop();
  const std::string big = "/" + std::to_string(sizes.back()), small = "/" + std::to_string(sizes.front());
  // A benchmark of fixed iterations carries them in its name.
  auto ratio = [&](const Pair& p, const std::string& size) {
    const std::string tail = size + (p.iterations ? "/iterations:" + std::to_string(p.iterations) : "");
    const double l = rep.ns["layer/" + std::string(p.name) + tail], r = rep.ns["raw/" + std::string(p.name) + tail];
    return l > 0 && r > 0 ? l / r : 0.0;
  };
  for (const Pair& p : pairs)
    if (double x = ratio(p, small)) std::printf("# at %s records: %s %.3f\n", small.c_str() + 1, p.name, x);
  for (const Pair& p : pairs)
    if (double x = ratio(p, big)) std::printf("ratio %s %.3f\n", p.name, x);
  double rb = rep.ns["layer/records" + big], rs = rep.ns["layer/records" + small];
  if (rb > 0 && rs > 0) std::printf("ratio records_scale %.3f\n", rb / rs);
  return 0;
}
