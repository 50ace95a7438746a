// A shop of its own on the tests' PostgreSQL server: a fresh schema, named in the tillmora.conf of
// the current directory (the test's data directory), dropped again at the end. Tests that run on
// both backends take a Backend parameter and make one of these for the PostgreSQL case.
#pragma once
#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <string>

namespace tillmora::testing {

enum class Backend { SQLITE, POSTGRESQL };
inline const char* backend_name(Backend b) { return b == Backend::SQLITE ? "sqlite" : "postgresql"; }
// For INSTANTIATE_TEST_SUITE_P(..., testing::Values(Backend::SQLITE, Backend::POSTGRESQL),
// backend_param_name).
template <class Info>
std::string backend_param_name(const Info& info) {
  return backend_name(info.param);
}

// The tests' server, set by CTest for the test programs that use it (tests/CMakeLists.txt).
inline const char* test_postgres() {
  const char* c = std::getenv("TILLMORA_TEST_POSTGRES");
  return c && *c ? c : nullptr;
}

// Runs one statement on the tests' server; the failure is the test's.
inline void test_postgres_exec(const std::string& sql) {
  ASSERT_NE(test_postgres(), nullptr) << "TILLMORA_TEST_POSTGRES is not set: run this test through ctest";
  PGconn* c = PQconnectdb(test_postgres());
  ASSERT_EQ(PQstatus(c), CONNECTION_OK) << PQerrorMessage(c);
  PGresult* r = PQexec(c, sql.c_str());
  EXPECT_TRUE(PQresultStatus(r) == PGRES_COMMAND_OK || PQresultStatus(r) == PGRES_TUPLES_OK)
      << sql << ": " << PQerrorMessage(c);
  PQclear(r);
  PQfinish(c);
}

class PostgresShop {
 public:
  // Writes the settings into ./tillmora.conf (appending, so that a test's other settings stay).
  PostgresShop() {
    static std::atomic<int> counter{0};
    schema_ = "t" + std::to_string(getpid()) + "_" + std::to_string(counter++);
    if (!test_postgres()) {
      ADD_FAILURE() << "TILLMORA_TEST_POSTGRES is not set: run this test through ctest";
      return;
    }
    test_postgres_exec("DROP SCHEMA IF EXISTS " + schema_ + " CASCADE");
    std::ofstream conf("tillmora.conf", std::ios::app);
    conf << "database = " << test_postgres() << "\n"
         << "database_schema = " << schema_ << "\n";
  }
  ~PostgresShop() {
    if (test_postgres()) test_postgres_exec("DROP SCHEMA IF EXISTS " + schema_ + " CASCADE");
  }
  PostgresShop(const PostgresShop&) = delete;
  PostgresShop& operator=(const PostgresShop&) = delete;
  const std::string& schema() const { return schema_; }

 private:
  std::string schema_;
};

}  // namespace tillmora::testing
