// Tests of the keyed-file layer on both backends: a data directory whose files are either its own
// SQLite files or a fresh shop on the tests' PostgreSQL server, and the SQL tool a user would run
// on them (the same SQL on both: the public schema is the same).
#pragma once
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <optional>
#include <string>
#include <vector>

#include "files/settings.h"

#include "support/postgres_shop.h"
#include "support/temp_dir.h"

namespace tillmora::testing {

// INSTANTIATE_TEST_SUITE_P(Backends, Fixture, TILLMORA_BOTH_BACKENDS, backend_param_name<...>):
// the fixture's cases on both.
#define TILLMORA_BOTH_BACKENDS \
  ::testing::Values(::tillmora::testing::Backend::SQLITE, ::tillmora::testing::Backend::POSTGRESQL)

// A fresh data directory (the current directory) with its files on `backend`.
class BackendDir {
 public:
  explicit BackendDir(Backend backend) {
    if (backend == Backend::POSTGRESQL) shop_.emplace();
  }
  bool on_server() const { return shop_.has_value(); }
  // The shop's schema on the tests' server ("" on SQLite).
  std::string schema() const { return shop_ ? shop_->schema() : ""; }
  const std::string& path() const { return dir_.path(); }
  // Runs SQL as another program would: on the SQLite file `file` ("CSTMST.DAT"), or in the shop's
  // schema on the server.
  void sql_tool(const std::string& file, const std::string& sql) const {
    if (shop_) {
      test_postgres_exec("SET search_path TO " + shop_->schema() + "; " + sql);
      return;
    }
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    char* err = nullptr;
    const int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &err);
    sqlite3_close(db);
    ASSERT_EQ(rc, SQLITE_OK) << sql << ": " << (err ? err : "");
  }

 private:
  TempDir dir_;  // first: the shop's settings go into its tillmora.conf
  std::optional<PostgresShop> shop_;
};

// The first column of the first row that `sql` gives, as text ("" when there is none), run as
// another program on the current directory's files: its SQLite file `file`, or the shop its
// tillmora.conf names. `params` are bound to ?1, ?2, ... (SQLite) or $1, $2, ... (PostgreSQL).
inline std::string tool_value(const std::string& file, const std::string& sql, const std::vector<std::string>& params = {}) {
  std::string out;
  if (!setting("database").empty()) {
    PGconn* c = PQconnectdb(setting("database").c_str());
    PGresult* sp = PQexec(c, ("SET search_path TO " + setting("database_schema")).c_str());
    PQclear(sp);
    std::vector<const char*> values;
    for (const std::string& p : params) values.push_back(p.c_str());
    PGresult* r = PQexecParams(c, sql.c_str(), static_cast<int>(values.size()), nullptr, values.data(), nullptr, nullptr, 0);
    EXPECT_EQ(PQresultStatus(r), PGRES_TUPLES_OK) << sql << ": " << PQerrorMessage(c);
    if (PQresultStatus(r) == PGRES_TUPLES_OK && PQntuples(r) > 0) out = PQgetvalue(r, 0, 0);
    PQclear(r);
    PQfinish(c);
    return out;
  }
  sqlite3* db = nullptr;
  sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
  sqlite3_stmt* st = nullptr;
  EXPECT_EQ(sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr), SQLITE_OK) << sql;
  for (std::size_t i = 0; i < params.size(); ++i)
    sqlite3_bind_text(st, static_cast<int>(i) + 1, params[i].c_str(), -1, SQLITE_TRANSIENT);
  if (st && sqlite3_step(st) == SQLITE_ROW && sqlite3_column_text(st, 0))
    out = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
  sqlite3_finalize(st);
  sqlite3_close(db);
  return out;
}

}  // namespace tillmora::testing
