// Consecutive reads share one read transaction, whose shared lock keeps other stations from
// committing: they must still get through while a station reads on without pause or waits for
// a hold, and what the reader sees stays as fresh as with one transaction per read. And a key
// rebuild killed at any moment leaves a file that asks for the rebuild again and then is whole.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sqlite3.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>

#include "files/records.h"
#include "support/station.h"
#include "support/temp_dir.h"

using namespace tillmora;
using tillmora::testing::Station;
using tillmora::testing::TempDir;

namespace {

class SharedReads : public ::testing::Test {
 protected:
  TempDir dir;
  void SetUp() override {
    ASSERT_EQ(files::CSTMST.create(), 0);
    ASSERT_EQ(files::CSTMST.share(), 0);
    CLEAR(CST);
    CST.CD = "C1";
    CST.NAME = "original";
    ASSERT_EQ(files::CSTMST.add(), 0);
  }
  void TearDown() override {
    for (KeyedFile* f : files::all())
      if (f->is_open()) f->close();
  }
  static int read_c1() {
    CLEAR(CST);
    CST.CD = "C1";
    return files::CSTMST.get(CST_KEY);
  }
};

// Another station renames C1 once the file GO exists; its exit code is the PUT's.
int rename_on_go(int) {
  if (files::CSTMST.share() != 0) return 90;
  while (access("GO", F_OK) != 0) usleep(1000);
  CLEAR(CST);
  CST.CD = "C1";
  files::CSTMST.hold();
  if (files::CSTMST.get(CST_KEY) != 0) return 91;
  CST.NAME = "renamed";
  return files::CSTMST.put();
}

TEST_F(SharedReads, AStationReadingWithoutPauseLetsAnotherCommitAndSeesItsChange) {
  Station other(rename_on_go);
  ASSERT_EQ(read_c1(), 0);  // the reads from here on share transactions
  ASSERT_EQ(::close(::open("GO", O_CREAT | O_WRONLY, 0644)), 0);
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  bool seen = false;
  while (!seen && std::chrono::steady_clock::now() < give_up) {
    ASSERT_EQ(read_c1(), 0) << ERROR();
    seen = CST.NAME.trimmed() == "renamed";
  }
  EXPECT_TRUE(seen);
  EXPECT_EQ(other.wait(), 0) << "the other station's PUT";
}

TEST_F(SharedReads, AReadWaitingForAHoldLetsTheHolderCommitFirst) {
  Station holder([](int out) {
    if (files::CSTMST.share() != 0) return 90;
    CLEAR(CST);
    CST.CD = "C1";
    files::CSTMST.hold();
    if (files::CSTMST.get(CST_KEY) != 0) return 91;
    Station::tell(out, "held");
    while (access("GO", F_OK) != 0) usleep(1000);
    usleep(50000);  // the reader is waiting for the hold by now
    CST.NAME = "changed by the holder";
    return files::CSTMST.put();
  });
  ASSERT_EQ(holder.read_line(), "held");
  ASSERT_EQ(read_c1(), 0);  // a read transaction is open...
  EXPECT_EQ(files::CSTMST.records(CST_KEY), 1);
  ASSERT_EQ(::close(::open("GO", O_CREAT | O_WRONLY, 0644)), 0);
  files::CSTMST.hold();  // ...when the read waits for the holder, which must commit first
  CLEAR(CST);
  CST.CD = "C1";
  ASSERT_EQ(files::CSTMST.get(CST_KEY), 0) << ERROR();
  EXPECT_EQ(CST.NAME.trimmed(), "changed by the holder");
  EXPECT_EQ(holder.wait(), 0) << "the holder's PUT";
  EXPECT_EQ(files::CSTMST.release(), 0);
}

// Another program that drops the triggers marking its writes (as a file of an older version
// lacks them) and then writes rows without key columns, enough that the rebuild commits in
// several steps; or, the next time, clears every key column.
constexpr int kRows = 20000;
const char* const kUnmarked =
    "DROP TRIGGER CSTMST_WRITTEN_INSERT; DROP TRIGGER CSTMST_WRITTEN_UPDATE; DROP TRIGGER CSTMST_WRITTEN_DELETE;";
void write_rows_as_another_program() {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open("CSTMST.DAT", &db), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(db, kUnmarked, nullptr, nullptr, nullptr), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_stmt* st = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(db, "INSERT INTO CSTMST(RECNO, CD, TYPE, NAME) VALUES(?1, ?2, 'T', ?2)", -1, &st, nullptr),
            SQLITE_OK);
  for (int i = 2; i <= kRows + 1; ++i) {
    const std::string cd = "R" + std::to_string(i);
    sqlite3_bind_int(st, 1, i);
    sqlite3_bind_text(st, 2, cd.c_str(), -1, SQLITE_TRANSIENT);
    ASSERT_EQ(sqlite3_step(st), SQLITE_DONE);
    sqlite3_reset(st);
  }
  sqlite3_finalize(st);
  ASSERT_EQ(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(db);
}

// Kills a rebuild after 0, 3, 6, ... 60 ms; after each kill the file opens whole or asks for the
// rebuild, and once rebuilt every record is in its keys. `spoil` readies the file for the next.
void kill_rebuilds_at_any_moment(const std::function<void()>& spoil) {
  for (int delay_us = 0; delay_us <= 60000; delay_us += 3000) {
    SCOPED_TRACE("killed after " + std::to_string(delay_us) + " us");
    {
      Station rebuild([](int) {
        const int code = files::CSTMST.share();
        if (code != 0 && code != KEY_FILE_MUST_BE_REBUILT) return 90;
        return files::CSTMST.build();
      });
      usleep(static_cast<useconds_t>(delay_us));
      rebuild.kill_hard();
      rebuild.wait();
    }
    const int code = files::CSTMST.share();
    ASSERT_TRUE(code == 0 || code == KEY_FILE_MUST_BE_REBUILT) << code << " " << ERROR();
    if (code != 0) {
      ASSERT_EQ(files::CSTMST.build(), 0) << ERROR();
    }
    ASSERT_EQ(files::CSTMST.records(CST_KEY), kRows + 1);
    ASSERT_EQ(files::CSTMST.records(CST_TYPEKEY), kRows + 1);
    CLEAR(CST);
    CST.CD = "r" + std::to_string(kRows + 1);
    ASSERT_EQ(files::CSTMST.get(CST_KEY), 0);
    EXPECT_EQ(files::CSTMST.pointer(), kRows + 1);
    files::CSTMST.close();
    spoil();
  }
}

void run_sql(const std::string& sql) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open("CSTMST.DAT", &db), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(db);
}

TEST_F(SharedReads, ARebuildKilledAtAnyMomentAsksForItselfAgainAndThenEveryRecordIsInTheKeys) {
  files::CSTMST.close();
  write_rows_as_another_program();
  // The next kill finds every key to be rebuilt again.
  kill_rebuilds_at_any_moment([] { run_sql(std::string(kUnmarked) + "UPDATE CSTMST SET K_KEY=NULL, K_TYPEKEY=NULL"); });
}

// With only the indexes gone (a tool dropped them) the key columns are trusted and the rebuild is
// one transaction: a kill takes it back whole, and the file still asks for its rebuild.
TEST_F(SharedReads, ARebuildOfTheIndexesAloneKilledAtAnyMomentAsksForItselfAgain) {
  files::CSTMST.close();
  write_rows_as_another_program();
  ASSERT_EQ(files::CSTMST.share(), KEY_FILE_MUST_BE_REBUILT);
  ASSERT_EQ(files::CSTMST.build(), 0) << ERROR();
  files::CSTMST.close();
  const char* drop = "DROP INDEX CSTMST_KEY; DROP INDEX CSTMST_TYPEKEY";
  run_sql(drop);
  kill_rebuilds_at_any_moment([drop] { run_sql(drop); });
}

}  // namespace
