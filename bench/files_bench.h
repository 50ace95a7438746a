// What the two halves of the layer's benchmark share: the generated customer file of each size
// (the layer's file and the plain table beside it), and the plain PostgreSQL side of
// files_bench_pg.cpp, measured against the same layer side as the plain SQLite one.
#pragma once
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdint>
#include <string>
#include <vector>

#include "bench_support.h"

namespace tillmora::bench {

extern const char* const kTypes[10];
// The columns every generated customer has alike: CONM, ADD1, CITY, STATE, ZIP, TERMS, WRKPHONE.
inline constexpr int kFixedCount = 7;
extern const char* const kFixed[kFixedCount];
inline std::string code_of(int64_t i) { return spread_code(i, 6); }
inline std::string name_of(int64_t i) { return "Customer " + std::to_string(i); }

// One data directory per size: the layer's CSTMST (a file there, or a table of the shop its
// tillmora.conf names) and the plain table.
struct Data {
  std::string dir;
  int64_t n = 0;
  sqlite3* raw = nullptr;          // SQLite: RAW.DB
  std::string raw_table;           // PostgreSQL: the plain table, schema-qualified
  std::string schema;              // PostgreSQL: the layer's shop
  std::vector<std::string> layer_indexes;  // PostgreSQL: how the layer's key indexes are made
  std::vector<std::string> codes;  // a sample of existing codes
  std::vector<int64_t> ids;        // their record numbers
};

// The data of size n, made on first use; the layer's CSTMST of that size is open.
Data& data(int64_t n);
// The data whose CSTMST the layer has open (or last had).
Data& data_of_open();

// ---- PostgreSQL (files_bench_pg.cpp) ----
// The server: the tests' one (TILLMORA_TEST_POSTGRES) or one started for the run and stopped after.
void pg_start();
void pg_stop();
// Makes the layer's file of d (in d.dir, the current directory) and the plain table.
void pg_make(Data& d);
// Drops the key indexes of the layer's CSTMST (closed), as a damaged shop would have them.
void pg_drop_layer_indexes();
void pg_raw_add(benchmark::State& s);
void pg_raw_get_key(benchmark::State& s);
void pg_raw_get_recno(benchmark::State& s);
void pg_raw_scan(benchmark::State& s);
void pg_raw_skip(benchmark::State& s);
void pg_raw_put(benchmark::State& s);
void pg_raw_records(benchmark::State& s);
void pg_raw_set_next(benchmark::State& s);
void pg_raw_bulk_add(benchmark::State& s);
void pg_raw_build(benchmark::State& s);
void pg_raw_build_same_file(benchmark::State& s);

}  // namespace tillmora::bench
