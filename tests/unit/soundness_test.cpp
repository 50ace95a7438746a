// Faults of the keyed-file layer that the ordinary outcome hides: a break while SQLite waits for
// a lock, a duplicate test or a pragma that fails, a file another program keeps in WAL mode, a
// connection left open by a statement that outlives it.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>

#include "files/records.h"
#include "files/sql.h"
#include "files/unit.h"
#include "support/temp_dir.h"

using namespace tillmora;
using tillmora::testing::TempDir;

namespace {

struct Break {};  // what the stop message's exit stands for here

class Soundness : public ::testing::Test {
 protected:
  TempDir dir;
  sqlite3* other = nullptr;  // another program's connection to CSTMST.DAT

  void SetUp() override {
    ASSERT_EQ(files::CSTMST.create(), 0) << ERROR();
    ASSERT_EQ(files::CSTMST.share(), 0) << ERROR();
    ASSERT_EQ(sqlite3_open("CSTMST.DAT", &other), SQLITE_OK);
  }
  void TearDown() override {
    files::set_wait_hook(nullptr);
    sqlite3_close(other);
    for (KeyedFile* f : files::all())
      if (f->is_open()) f->close();
    files::testing::close_unit_connection();
  }
  int add_customer(const char* cd) {
    CLEAR(CST);
    CST.CD = cd;
    CST.TYPE = "T";
    return files::CSTMST.add();
  }
  // The wait hook breaks on its third call, as the operator's Ctrl-Break would.
  void break_on_third_wait() {
    files::set_wait_hook([n = 0]() mutable {
      if (++n == 3) throw Break{};
    });
  }
  // Every statement SQLite began on the connection has returned: none is left running.
  static void no_statement_running(sqlite3* db) {
    for (sqlite3_stmt* st = sqlite3_next_stmt(db, nullptr); st; st = sqlite3_next_stmt(db, st))
      EXPECT_FALSE(sqlite3_stmt_busy(st)) << sqlite3_sql(st);
  }
};

TEST_F(Soundness, ABreakWhileAWriteWaitsForTheLockIsRaisedOnceSqliteHasReturned) {
  ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
  break_on_third_wait();
  EXPECT_THROW(add_customer("B1"), Break);
  no_statement_running(files::CSTMST.db());
  files::set_wait_hook(nullptr);
  ASSERT_EQ(sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr), SQLITE_OK);
  // The connection goes on as before.
  EXPECT_EQ(add_customer("B1"), 0) << ERROR();
  EXPECT_EQ(files::CSTMST.records(CST_KEY), 1);
  EXPECT_EQ(files::CSTMST.close(), 0);
}

TEST_F(Soundness, ABreakWhileAUnitWaitsForTheLockIsRaisedByItsCommit) {
  ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
  break_on_third_wait();
  {
    files::Unit unit{files::CSTMST};
    EXPECT_NE(unit.status(), 0);
    EXPECT_THROW(add_customer("U1"), Break);
    EXPECT_EQ(unit.commit(), FILE_BUSY);
  }
  files::set_wait_hook(nullptr);
  ASSERT_EQ(sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr), SQLITE_OK);
  files::Unit unit{files::CSTMST};
  ASSERT_EQ(add_customer("U2"), 0) << ERROR();
  ASSERT_EQ(unit.commit(), 0) << ERROR();
  EXPECT_EQ(files::CSTMST.records(CST_KEY), 1);
}

TEST_F(Soundness, ADuplicateTestThatFailsIsAFileErrorNotNoDuplicate) {
  ASSERT_EQ(add_customer("A1"), 0) << ERROR();
  ASSERT_EQ(sqlite3_exec(other, "ALTER TABLE CSTMST RENAME TO GONE", nullptr, nullptr, nullptr), SQLITE_OK);
  CLEAR(CST);
  CST.CD = "A1";
  EXPECT_FALSE(files::CSTMST.duplicate(0));
  EXPECT_NE(ERRORCODE(), 0);
  EXPECT_NE(ERROR(), "");
}

// Another program's connection refuses one pragma (an authorizer on every new connection).
const char* g_refused = "";
int refuse_pragma(void*, int action, const char* name, const char*, const char*, const char*) {
  return action == SQLITE_PRAGMA && name && sqlite3_stricmp(name, g_refused) == 0 ? SQLITE_DENY : SQLITE_OK;
}
int install_refusal(sqlite3* db, char**, const sqlite3_api_routines*) {
  sqlite3_set_authorizer(db, refuse_pragma, nullptr);
  return SQLITE_OK;
}

class RefusedPragma : public Soundness, public ::testing::WithParamInterface<const char*> {};

TEST_P(RefusedPragma, KeepsTheFileFromOpening) {
  files::CSTMST.close();
  g_refused = GetParam();
  sqlite3_auto_extension(reinterpret_cast<void (*)()>(install_refusal));
  const int rc = files::CSTMST.share();
  sqlite3_reset_auto_extension();
  EXPECT_EQ(rc, ACCESS_DENIED) << ERROR();
  EXPECT_FALSE(files::CSTMST.is_open());
  ASSERT_EQ(files::CSTMST.share(), 0) << ERROR();
}

INSTANTIATE_TEST_SUITE_P(Share, RefusedPragma, ::testing::Values("journal_mode", "synchronous"),
                         [](const auto& info) { return std::string(info.param); });

TEST_F(Soundness, AFileAnOlderStationKeepsInWalModeOpensButStaysOutOfUnits) {
  files::CSTMST.close();
  ASSERT_EQ(sqlite3_exec(other, "PRAGMA journal_mode=wal; SELECT COUNT(*) FROM CSTMST", nullptr, nullptr, nullptr),
            SQLITE_OK);
  ASSERT_EQ(files::CSTMST.share(), 0) << ERROR();
  EXPECT_EQ(files::CSTMST.records(CST_KEY), 0);
  {
    files::Unit unit{files::CSTMST};
    EXPECT_EQ(unit.commit(), FILE_BUSY);
    EXPECT_EQ(ERROR(), "FILE IN USE BY AN OLDER VERSION: CSTMST.DAT");
  }
  sqlite3_close(other);
  other = nullptr;
  files::CSTMST.close();
  ASSERT_EQ(files::CSTMST.share(), 0) << ERROR();
  std::string mode;
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(files::CSTMST.db(), "PRAGMA journal_mode", -1, &st, nullptr);
  if (sqlite3_step(st) == SQLITE_ROW) mode = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
  sqlite3_finalize(st);
  EXPECT_EQ(mode, "delete");
}

// A statement declared before its connection outlives it: the connection must still be closed
// once the statement goes (sqlite3_close would refuse and leave it open for good).
TEST(Connection, IsClosedOnceAStatementThatOutlivesItIsFinalized) {
  auto open_and_use = [] {
    Stmt st;
    Connection db;
    ASSERT_EQ(sqlite3_open(":memory:", db.out()), SQLITE_OK);
    ASSERT_TRUE(st.prepare(db, "SELECT 1").ok());
    ASSERT_EQ(sqlite3_step(st.get()), SQLITE_ROW);
  };
  open_and_use();  // SQLite's own first-use allocations
  const sqlite3_int64 before = sqlite3_memory_used();
  for (int i = 0; i < 3; ++i) open_and_use();
  EXPECT_EQ(sqlite3_memory_used(), before);
}

}  // namespace
