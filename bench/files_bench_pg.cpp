// The plain libpq side of the layer's benchmark on PostgreSQL: the fastest plain way to do the
// same work as the layer on the same server. Statements prepared once, rows in binary form; a
// full scan is one query stepped through the key's index by a cursor, a SET with two NEXTs one
// keyset query; the reads run inside one read transaction per benchmark, as on SQLite.
#include <libpq-fe.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "files/records.h"
#include "files/unit.h"
#include "files_bench.h"
#include "pg_server.h"

namespace tillmora::bench {
namespace {

PgServer g_server;
PGconn* g_pg = nullptr;    // the plain side's connection
std::vector<std::string> g_schemas;  // the layer's shops, dropped at the end

[[noreturn]] void die(const std::string& what) {
  std::fprintf(stderr, "bench-files: %s: %s\n", what.c_str(), g_pg ? PQerrorMessage(g_pg) : "");
  std::exit(1);
}

void exec(const std::string& sql) {
  PGresult* r = PQexec(g_pg, sql.c_str());
  const ExecStatusType st = PQresultStatus(r);
  PQclear(r);
  if (st != PGRES_COMMAND_OK && st != PGRES_TUPLES_OK) die(sql);
}

// A statement prepared once on the plain side's connection.
struct Prepared {
  std::string name;
  Prepared(const std::string& n, const std::string& sql, int params) : name("raw_" + n) {
    PGresult* r = PQprepare(g_pg, name.c_str(), sql.c_str(), params, nullptr);
    const bool ok = PQresultStatus(r) == PGRES_COMMAND_OK;
    PQclear(r);
    if (!ok) die(sql);
  }
  ~Prepared() {
    PQclear(PQexec(g_pg, ("DEALLOCATE " + name).c_str()));
  }
  // Runs it with text parameters; the result in binary form, to be freed.
  PGresult* run(std::initializer_list<const char*> params) const {
    std::vector<const char*> v(params);
    return PQexecPrepared(g_pg, name.c_str(), static_cast<int>(v.size()), v.data(), nullptr, nullptr, 1);
  }
};

// Reads every column of a row, as the layer does into its buffer.
int64_t read_row(const PGresult* r, int row) {
  int64_t sum = 0;
  for (int c = 0, n = PQnfields(r); c < n; ++c)
    if (!PQgetisnull(r, row, c)) sum += PQgetlength(r, row, c) + static_cast<unsigned char>(PQgetvalue(r, row, c)[0]);
  return sum;
}

bool rows_ok(PGresult* r, int want = -1) {
  const bool ok = PQresultStatus(r) == PGRES_TUPLES_OK && (want < 0 || PQntuples(r) == want);
  return ok;
}

struct ReadTransaction {
  ReadTransaction() { exec("BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY"); }
  ~ReadTransaction() { exec("COMMIT"); }
};

// COPY of the generated customers into `table`'s columns (recno or id first).
void copy_customers(const std::string& table, int64_t n) {
  PGresult* start = PQexec(g_pg, ("COPY " + table + " FROM STDIN").c_str());
  const bool copying = PQresultStatus(start) == PGRES_COPY_IN;
  PQclear(start);
  if (!copying) die("copy into " + table);
  std::string buf;
  for (int64_t i = 1; i <= n; ++i) {
    buf += std::to_string(i) + '\t' + code_of(i) + '\t' + kTypes[i % 10] + '\t' + name_of(i);
    for (const char* f : kFixed) buf += std::string("\t") + f;
    buf += '\n';
    if (buf.size() > (1 << 20) || i == n) {
      if (PQputCopyData(g_pg, buf.data(), static_cast<int>(buf.size())) != 1) die("copy");
      buf.clear();
    }
  }
  if (PQputCopyEnd(g_pg, nullptr) != 1) die("copy end");
  PGresult* r = PQgetResult(g_pg);
  const bool ok = PQresultStatus(r) == PGRES_COMMAND_OK;
  PQclear(r);
  while ((r = PQgetResult(g_pg))) PQclear(r);
  if (!ok) die("copy into " + table);
}

const char* kColumns = "cd, type, name, conm, add1, city, state, zip, terms, wrkphone";

}  // namespace

void pg_start() {
  if (!g_server.start("bench-files")) std::exit(1);
  g_pg = PQconnectdb(g_server.conninfo().c_str());
  if (PQstatus(g_pg) != CONNECTION_OK) die("connect");
  exec("SET client_min_messages = warning");
  exec("DROP SCHEMA IF EXISTS bench_raw CASCADE");
  exec("CREATE SCHEMA bench_raw");
}

void pg_stop() {
  if (g_pg) {
    for (const std::string& schema : g_schemas) exec("DROP SCHEMA IF EXISTS " + schema + " CASCADE");
    exec("DROP SCHEMA IF EXISTS bench_raw CASCADE");
    PQfinish(g_pg);
    g_pg = nullptr;
  }
  g_server.stop();
}

void pg_make(Data& d) {
  const std::string size = std::to_string(d.n);
  d.schema = "bench_" + size + "_" + std::to_string(getpid());
  exec("DROP SCHEMA IF EXISTS " + d.schema + " CASCADE");
  g_schemas.push_back(d.schema);
  std::ofstream("tillmora.conf") << "database = " << g_server.conninfo() << "\ndatabase_schema = " << d.schema << "\n";
  // The layer's table: made by the layer, filled with plain rows, keys rebuilt by the layer.
  if (files::CSTMST.create() != 0) die("create: " + ERROR());
  copy_customers(d.schema + ".cstmst(recno, " + kColumns + ")", d.n);
  if (files::CSTMST.share() != KEY_FILE_MUST_BE_REBUILT || files::CSTMST.build() != 0) die("build: " + ERROR());
  files::CSTMST.close();
  if (files::CSTMST.share() != 0) die("share: " + ERROR());
  exec("ANALYZE " + d.schema + ".cstmst");
  PGresult* r = PQexec(g_pg, ("SELECT indexdef FROM pg_indexes WHERE schemaname = '" + d.schema +
                              "' AND tablename = 'cstmst' AND indexname NOT LIKE '%pkey'")
                                 .c_str());
  for (int i = 0; i < PQntuples(r); ++i) d.layer_indexes.push_back(PQgetvalue(r, i, 0));
  PQclear(r);
  // The plain table: its columns in byte order (the fastest comparison), an index per key.
  d.raw_table = "bench_raw.raw_" + size;
  const std::string t = " COLLATE \"C\"";
  exec("CREATE TABLE " + d.raw_table + "(id bigint GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY, cd text" + t +
       ", type text" + t + ", name text, conm text, add1 text, add2 text, city text, state text, zip text, terms text, "
       "wrkphone text, homephone text, remarks1 text, remarks2 text, totsales double precision, lastbghtdt integer, "
       "lastbghtamt double precision)");
  copy_customers(d.raw_table + "(id, " + kColumns + ")", d.n);
  exec("SELECT setval(pg_get_serial_sequence('" + d.raw_table + "', 'id'), " + size + ")");
  exec("CREATE UNIQUE INDEX raw_cd_" + size + " ON " + d.raw_table + "(cd); CREATE INDEX raw_type_" + size + " ON " +
       d.raw_table + "(type, cd); ANALYZE " + d.raw_table);
}

void pg_drop_layer_indexes() {
  const Data& d = data_of_open();
  for (const std::string& def : d.layer_indexes) {
    // "CREATE [UNIQUE] INDEX name ON ...": the name is the word before ON.
    const std::size_t on = def.find(" ON ");
    const std::size_t start = def.rfind(' ', on - 1) + 1;
    exec("DROP INDEX " + d.schema + "." + def.substr(start, on - start));
  }
}

void pg_raw_get_key(benchmark::State& s) {
  Data& d = data(s.range(0));
  Prepared p("get_key", "SELECT * FROM " + d.raw_table + " WHERE cd = $1", 1);
  ReadTransaction tx;
  std::size_t i = 0;
  for (auto _ : s) {
    PGresult* r = p.run({d.codes[i++ % d.codes.size()].c_str()});
    if (!rows_ok(r, 1)) s.SkipWithError("raw get");
    benchmark::DoNotOptimize(read_row(r, 0));
    PQclear(r);
  }
}

void pg_raw_get_recno(benchmark::State& s) {
  Data& d = data(s.range(0));
  Prepared p("get_recno", "SELECT * FROM " + d.raw_table + " WHERE id = $1", 1);
  ReadTransaction tx;
  std::mt19937 rng(7);
  for (auto _ : s) {
    const std::string id = std::to_string(1 + rng() % d.n);
    PGresult* r = p.run({id.c_str()});
    if (!rows_ok(r, 1)) s.SkipWithError("raw get");
    benchmark::DoNotOptimize(read_row(r, 0));
    PQclear(r);
  }
}

// One query through the key's index, stepped by a cursor in batches of kCursorBatch rows.
constexpr int kCursorBatch = 1000;
struct Cursor {
  Prepared fetch{"fetch", "FETCH " + std::to_string(kCursorBatch) + " FROM scan", 0};
  template <class Each>
  int64_t step(const std::string& query, Each each) {
    exec("DECLARE scan NO SCROLL CURSOR FOR " + query);
    int64_t n = 0;
    for (;;) {
      PGresult* r = fetch.run({});
      if (!rows_ok(r)) die("fetch");
      const int rows = PQntuples(r);
      for (int i = 0; i < rows; ++i) each(r, i);
      PQclear(r);
      n += rows;
      if (rows < kCursorBatch) break;
    }
    exec("CLOSE scan");
    return n;
  }
};

void pg_raw_scan(benchmark::State& s) {
  Data& d = data(s.range(0));
  ReadTransaction tx;
  Cursor c;
  for (auto _ : s) {
    const int64_t n = c.step("SELECT * FROM " + d.raw_table + " ORDER BY type, cd",
                             [](const PGresult* r, int i) { benchmark::DoNotOptimize(read_row(r, i)); });
    if (n != d.n) s.SkipWithError("raw scan count");
  }
  s.SetItemsProcessed(s.iterations() * d.n);
}

// SKIP 50 at a time to the end: every 50th record number of the key's order. The server walks
// the index and sends only those (sending every number to skip them here costs ten times more).
void pg_raw_skip(benchmark::State& s) {
  Data& d = data(s.range(0));
  Prepared p("skip",
             "SELECT id FROM (SELECT id, row_number() OVER (ORDER BY type, cd) AS n FROM " + d.raw_table +
                 ") k WHERE n % 50 = 0",
             0);
  ReadTransaction tx;
  for (auto _ : s) {
    PGresult* r = p.run({});
    if (!rows_ok(r, static_cast<int>(d.n / 50))) s.SkipWithError("raw skip");
    benchmark::DoNotOptimize(PQntuples(r));
    PQclear(r);
  }
  s.SetItemsProcessed(s.iterations() * d.n);
}

void pg_raw_put(benchmark::State& s) {
  Data& d = data(s.range(0));
  Prepared p("put",
             "UPDATE " + d.raw_table +
                 " SET cd=$1, type=$2, name=$3, conm=$4, add1=$4, add2=$4, city=$4, state=$4, zip=$4, terms=$4, "
                 "wrkphone=$4, homephone=$4, remarks1=$4, remarks2=$4, totsales=$5, lastbghtdt=$6, lastbghtamt=$5 "
                 "WHERE id = 1",
             6);
  const std::string cd = code_of(1);
  int i = 0;
  for (auto _ : s) {
    const std::string name = "Renamed " + std::to_string(i++);
    PGresult* r = p.run({cd.c_str(), "RET", name.c_str(), "x", "0", "0"});
    if (PQresultStatus(r) != PGRES_COMMAND_OK) s.SkipWithError("raw put");
    PQclear(r);
  }
}

void pg_raw_add(benchmark::State& s) {
  Data& d = data(s.range(0));
  Prepared ins("add", "INSERT INTO " + d.raw_table + "(cd, type, name) VALUES($1, 'NEW', 'Added') RETURNING id", 1);
  Prepared del("del", "DELETE FROM " + d.raw_table + " WHERE id = $1", 1);
  static int64_t next = 0;
  for (auto _ : s) {
    const std::string cd = "Z-" + std::to_string(next++ % 9999);
    PGresult* r = ins.run({cd.c_str()});
    if (!rows_ok(r, 1)) {
      PQclear(r);
      s.SkipWithError("raw add");
      break;
    }
    s.PauseTiming();
    // The id came back in binary: eight bytes, most significant first.
    uint64_t id = 0;
    for (int b = 0; b < 8; ++b) id = id << 8 | static_cast<unsigned char>(PQgetvalue(r, 0, 0)[b]);
    PQclear(r);
    const std::string ids = std::to_string(id);
    PQclear(del.run({ids.c_str()}));
    s.ResumeTiming();
  }
}

void pg_raw_records(benchmark::State& s) {
  Data& d = data(s.range(0));
  Prepared p("records", "SELECT count(*)::text FROM " + d.raw_table, 0);
  ReadTransaction tx;
  for (auto _ : s) {
    PGresult* r = p.run({});
    if (!rows_ok(r, 1) || std::string(PQgetvalue(r, 0, 0), PQgetlength(r, 0, 0)) != std::to_string(d.n))
      s.SkipWithError("raw records");
    PQclear(r);
  }
}

void pg_raw_set_next(benchmark::State& s) {
  Data& d = data(s.range(0));
  Prepared p("set_next", "SELECT * FROM " + d.raw_table + " WHERE (type, cd) >= ($1, $2) ORDER BY type, cd LIMIT 2", 2);
  ReadTransaction tx;
  std::size_t i = 0;
  for (auto _ : s) {
    const char* type = kTypes[d.ids[i % d.ids.size()] % 10];
    PGresult* r = p.run({type, d.codes[i++ % d.codes.size()].c_str()});
    if (!rows_ok(r, 2)) s.SkipWithError("raw set next");
    for (int k = 0; k < PQntuples(r); ++k) benchmark::DoNotOptimize(read_row(r, k));
    PQclear(r);
  }
}

// Many new records in one transaction, every column written as the layer writes every field.
void pg_raw_bulk_add(benchmark::State& s) {
  Data& d = data(s.range(0));
  Prepared ins("bulk", "INSERT INTO " + d.raw_table +
                           "(cd, type, name, conm, add1, add2, city, state, zip, terms, wrkphone, homephone, "
                           "remarks1, remarks2, totsales, lastbghtdt, lastbghtamt) "
                           "VALUES($1, $2, 'Imported', '', '', '', 'Springfield', '', '', '', '', '', '', '', 0, 0, 0)",
               2);
  static int64_t next = 0;
  constexpr int kBulk = 1000;
  for (auto _ : s) {
    exec("BEGIN");
    for (int i = 0; i < kBulk; ++i) {
      const std::string cd = "-" + spread_code(next++, 5);
      PGresult* r = ins.run({cd.c_str(), kTypes[i % 10]});
      if (PQresultStatus(r) != PGRES_COMMAND_OK) s.SkipWithError("raw bulk add");
      PQclear(r);
    }
    exec("COMMIT");
  }
  s.SetItemsProcessed(s.iterations() * kBulk);
}

void pg_raw_build(benchmark::State& s) {
  Data& d = data(s.range(0));
  const std::string size = std::to_string(d.n);
  for (auto _ : s) {
    s.PauseTiming();
    exec("DROP INDEX bench_raw.raw_cd_" + size + "; DROP INDEX bench_raw.raw_type_" + size);
    s.ResumeTiming();
    exec("BEGIN; CREATE UNIQUE INDEX raw_cd_" + size + " ON " + d.raw_table + "(cd); CREATE INDEX raw_type_" + size +
         " ON " + d.raw_table + "(type, cd); COMMIT");
  }
}

// The same CREATE INDEX statements as the layer's own, on its own table: what the rebuild costs
// beyond the plain index builds of its key columns.
void pg_raw_build_same_file(benchmark::State& s) {
  Data& d = data(s.range(0));
  files::CSTMST.close();
  for (auto _ : s) {
    s.PauseTiming();
    pg_drop_layer_indexes();
    s.ResumeTiming();
    exec("BEGIN");
    for (const std::string& def : d.layer_indexes) exec(def);
    exec("COMMIT");
  }
  files::CSTMST.share();
}

}  // namespace tillmora::bench
