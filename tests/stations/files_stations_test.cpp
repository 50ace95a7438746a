// Holds and writes between stations: separate processes on one data directory.
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <string>

#include "files/records.h"
#include "support/station.h"
#include "support/temp_dir.h"

using namespace tillmora;
using tillmora::testing::eventually;
using tillmora::testing::Station;
using tillmora::testing::TempDir;

namespace {

class Stations : public ::testing::Test {
 protected:
  TempDir dir;
  void SetUp() override {
    ASSERT_EQ(files::CSTMST.create(), 0);
    ASSERT_EQ(files::CSTMST.share(), 0);
    CLEAR(CST);
    CST.CD = "C1";
    CST.NAME = "original";
    ASSERT_EQ(files::CSTMST.add(), 0);
    files::CSTMST.close();
  }
  void TearDown() override {
    for (KeyedFile* f : files::all())
      if (f->is_open()) f->close();
  }
};

// A station that holds customer C1, reports "held", and then does `finish` when told on stdin...
// kept simple: it waits for the parent to create a file named GO, then finishes.
int holder(int out, const std::string& finish) {
  if (files::CSTMST.share() != 0) return 10;
  CST.CD = "C1";
  files::CSTMST.hold();
  if (files::CSTMST.get(CST_KEY) != 0) return 11;
  Station::tell(out, "held");
  while (access("GO", F_OK) != 0) usleep(2000);
  usleep(100000);  // the waiting station has had time to try again and again
  if (finish == "put") {
    CST.NAME = "changed by the holder";
    return files::CSTMST.put() == 0 ? 0 : 12;
  }
  if (finish == "delete") return files::CSTMST.erase() == 0 ? 0 : 13;
  if (finish == "release") return files::CSTMST.release() == 0 ? 0 : 14;
  if (finish == "die") abort();
  return 15;
}

// Reads C1 with a hold; reports when the read returned, with its code and name.
int waiter(int out) {
  if (files::CSTMST.share() != 0) return 20;
  CST.CD = "C1";
  Station::tell(out, "asking");
  files::CSTMST.hold();
  int code = files::CSTMST.get(CST_KEY);
  Station::tell(out, std::to_string(code) + ":" + CST.NAME.trimmed());
  files::CSTMST.release();
  return 0;
}

struct HoldCase {
  const char* finish;
  const char* seen;  // what the waiting station reads once the holder lets go
};

class Hold : public Stations, public ::testing::WithParamInterface<HoldCase> {};

TEST_P(Hold, AHeldRecordMakesTheOtherStationWaitAndThenReadsItAsLeft) {
  Station a([&](int out) { return holder(out, GetParam().finish); });
  ASSERT_EQ(a.read_line(), "held");
  Station b(waiter);
  ASSERT_EQ(b.read_line(), "asking");
  // While A holds the record, B's read does not return.
  EXPECT_EQ(b.read_line(300), "");
  { std::FILE* f = std::fopen("GO", "w"); std::fclose(f); }
  EXPECT_EQ(b.read_line(), GetParam().seen);
  int code = a.wait();
  if (std::string(GetParam().finish) != "die") {
    EXPECT_EQ(code, 0);
  }
  EXPECT_EQ(b.wait(), 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, Hold,
                         ::testing::Values(HoldCase{"put", "0:changed by the holder"},
                                           HoldCase{"release", "0:original"},
                                           HoldCase{"delete", "35:original"},
                                           HoldCase{"die", "0:original"}),
                         [](const auto& info) { return std::string(info.param.finish); });

TEST_F(Stations, AStationKilledWhileHoldingReleasesItsHold) {
  Station a([&](int out) {
    if (files::CSTMST.share() != 0) return 10;
    CST.CD = "C1";
    files::CSTMST.hold();
    if (files::CSTMST.get(CST_KEY) != 0) return 11;
    Station::tell(out, "held");
    for (;;) pause();
  });
  ASSERT_EQ(a.read_line(), "held");
  ASSERT_EQ(files::CSTMST.share(), 0);
  a.kill_hard();
  a.wait();
  CST.CD = "C1";
  files::CSTMST.hold();
  EXPECT_EQ(files::CSTMST.get(CST_KEY), 0);
  EXPECT_EQ(files::CSTMST.held(), files::CSTMST.pointer());
  EXPECT_EQ(files::CSTMST.release(), 0);
}

TEST_F(Stations, TheWaitHookRunsWhileWaitingForAHold) {
  Station a([&](int out) { return holder(out, "release"); });
  ASSERT_EQ(a.read_line(), "held");
  ASSERT_EQ(files::CSTMST.share(), 0);
  int calls = 0;
  files::set_wait_hook([&] {
    if (++calls == 3) { std::FILE* f = std::fopen("GO", "w"); std::fclose(f); }
  });
  CST.CD = "C1";
  files::CSTMST.hold();
  EXPECT_EQ(files::CSTMST.get(CST_KEY), 0);
  files::set_wait_hook(nullptr);
  EXPECT_GE(calls, 3);
  files::CSTMST.release();
  EXPECT_EQ(a.wait(), 0);
}

TEST_F(Stations, AWriterKilledMidStreamLeavesEveryCommittedRecord) {
  Station w([](int out) {
    if (files::CSTMST.share() != 0) return 10;
    for (int i = 0;; ++i) {
      CLEAR(CST);
      CST.CD = "W" + std::to_string(i);
      CST.NAME = "written " + std::to_string(i);
      if (files::CSTMST.add() != 0) return 11;
      Station::tell(out, std::to_string(i));
      if (i % 3 == 0) {
        files::CSTMST.hold();
        files::CSTMST.get(files::CSTMST.pointer());
        CST.NAME = "rewritten " + std::to_string(i);
        if (files::CSTMST.put() != 0) return 12;
      }
    }
  });
  int last = -1;
  for (int n = 0; n < 150; ++n) {
    std::string l = w.read_line();
    ASSERT_FALSE(l.empty());
    last = std::stoi(l);
  }
  w.kill_hard();
  w.wait();
  ASSERT_EQ(files::CSTMST.share(), 0) << ERROR();
  int32_t count = files::CSTMST.records(CST_KEY);
  EXPECT_GE(count, last + 2);  // C1 and W0..Wlast, perhaps one more that committed unreported
  for (int i = 0; i <= last; ++i) {
    CST.CD = "W" + std::to_string(i);
    ASSERT_EQ(files::CSTMST.get(CST_KEY), 0) << i;
    EXPECT_EQ(CST.NAME.trimmed().substr(CST.NAME.trimmed().find(' ') + 1), std::to_string(i));
  }
  // The keys and counts agree with the rows: a full sequence finds every counted record.
  int seen = 0;
  files::CSTMST.set(CST_KEY);
  while (files::CSTMST.next() == 0) ++seen;
  EXPECT_EQ(seen, count);
}

TEST_F(Stations, WritesOfOneStationAreSeenWholeByAnother) {
  ASSERT_EQ(files::CSTMST.share(), 0);
  Station w([](int out) {
    if (files::CSTMST.share() != 0) return 10;
    for (int i = 0; i < 200; ++i) {
      CLEAR(CST);
      CST.CD = "N" + std::to_string(i);
      CST.TYPE = "T";
      if (files::CSTMST.add() != 0) return 11;
    }
    Station::tell(out, "done");
    return 0;
  });
  // Meanwhile, in any one snapshot the rows and both key counts agree.
  sqlite3_stmt* st = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(files::CSTMST.db(),
                               "SELECT (SELECT VALUE FROM TILLMORA_COUNTERS WHERE NAME='KEY'),"
                               "(SELECT VALUE FROM TILLMORA_COUNTERS WHERE NAME='TYPEKEY'),"
                               "(SELECT COUNT(*) FROM CSTMST)", -1, &st, nullptr), SQLITE_OK);
  int checks = 0;
  while (w.running()) {
    ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
    int a = sqlite3_column_int(st, 0), b = sqlite3_column_int(st, 1), rows = sqlite3_column_int(st, 2);
    sqlite3_reset(st);
    EXPECT_EQ(a, rows) << "a reader saw half a write";
    EXPECT_EQ(b, rows) << "a reader saw half a write";
    ++checks;
  }
  sqlite3_finalize(st);
  EXPECT_GT(checks, 0);
  EXPECT_EQ(w.code(), 0);
  EXPECT_EQ(files::CSTMST.records(CST_KEY), 201);
}

}  // namespace
