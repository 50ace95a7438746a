// Holds and writes between stations: separate processes on one data directory, with its files
// on SQLite or on a PostgreSQL shop.
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <set>
#include <string>

#include "files/records.h"
#include "support/station.h"
#include "support/backends.h"

using namespace tillmora;
using tillmora::testing::eventually;
using tillmora::testing::Station;
using tillmora::testing::Backend;
using tillmora::testing::BackendDir;

namespace {

class StationsBase : public ::testing::Test {
 protected:
  std::optional<BackendDir> dir;
  virtual Backend backend() const { return Backend::SQLITE; }
  void SetUp() override {
    dir.emplace(backend());
    ASSERT_EQ(files::CSTMST.create(), 0) << ERROR();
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

// Cases that look at the SQLite files themselves.
class Stations : public StationsBase {};

// The contract, on both backends.
class AnyStations : public StationsBase, public ::testing::WithParamInterface<Backend> {
 protected:
  Backend backend() const override { return GetParam(); }
};
INSTANTIATE_TEST_SUITE_P(Backends, AnyStations, TILLMORA_BOTH_BACKENDS,
                         tillmora::testing::backend_param_name<::testing::TestParamInfo<Backend>>);

// Station side: opens the file, holds customer C1 and tells "held"; 0, or the exit code of what
// failed.
int hold_c1(int out) {
  if (files::CSTMST.share() != 0) return 10;
  CST.CD = "C1";
  files::CSTMST.hold();
  if (files::CSTMST.get(CST_KEY) != 0) return 11;
  Station::tell(out, "held");
  return 0;
}
// The parent lets the stations go on by making a file named GO.
void wait_for_go() {
  while (access("GO", F_OK) != 0) usleep(2000);
}
void say_go() {
  std::FILE* f = std::fopen("GO", "w");
  std::fclose(f);
}

// A station that holds customer C1, reports "held", and then does `finish` once the parent says
// go.
int holder(int out, const std::string& finish) {
  if (int rc = hold_c1(out)) return rc;
  wait_for_go();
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

class Hold : public StationsBase, public ::testing::WithParamInterface<std::tuple<Backend, HoldCase>> {
 protected:
  Backend backend() const override { return std::get<0>(GetParam()); }
  const HoldCase& hold_case() const { return std::get<1>(GetParam()); }
};

TEST_P(Hold, AHeldRecordMakesTheOtherStationWaitAndThenReadsItAsLeft) {
  Station a([&](int out) { return holder(out, hold_case().finish); });
  ASSERT_EQ(a.read_line(), "held");
  Station b(waiter);
  ASSERT_EQ(b.read_line(), "asking");
  // While A holds the record, B's read does not return.
  EXPECT_EQ(b.read_line(300), "");
  say_go();
  EXPECT_EQ(b.read_line(), hold_case().seen);
  int code = a.wait();
  if (std::string(hold_case().finish) != "die") {
    EXPECT_EQ(code, 0);
  }
  EXPECT_EQ(b.wait(), 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, Hold,
                         ::testing::Combine(TILLMORA_BOTH_BACKENDS,
                                            ::testing::Values(HoldCase{"put", "0:changed by the holder"},
                                                              HoldCase{"release", "0:original"},
                                                              HoldCase{"delete", "35:original"},
                                                              HoldCase{"die", "0:original"})),
                         [](const auto& info) {
                           return std::string(tillmora::testing::backend_name(std::get<0>(info.param))) + "_" +
                                  std::get<1>(info.param).finish;
                         });

TEST_P(AnyStations, AStationKilledWhileHoldingReleasesItsHold) {
  Station a([&](int out) {
    if (int rc = hold_c1(out)) return rc;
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

TEST_P(AnyStations, TheWaitHookRunsWhileWaitingForAHold) {
  Station a([&](int out) { return holder(out, "release"); });
  ASSERT_EQ(a.read_line(), "held");
  ASSERT_EQ(files::CSTMST.share(), 0);
  int calls = 0;
  files::set_wait_hook([&] {
    if (++calls == 3) say_go();
  });
  CST.CD = "C1";
  files::CSTMST.hold();
  EXPECT_EQ(files::CSTMST.get(CST_KEY), 0);
  files::set_wait_hook(nullptr);
  EXPECT_GE(calls, 3);
  files::CSTMST.release();
  EXPECT_EQ(a.wait(), 0);
}

TEST_P(AnyStations, AWriterKilledMidStreamLeavesEveryCommittedRecord) {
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

// On a PostgreSQL shop a hold lives as long as the station's connection to the server. A station
// whose connection was cut (a network fault, the server's administrator) has lost its holds: its
// write of the record it held fails instead of undoing what another station wrote meanwhile.
class ServerStations : public StationsBase {
 protected:
  Backend backend() const override { return Backend::POSTGRESQL; }
};

TEST_F(ServerStations, AStationWhoseConnectionWasCutHasLostItsHold) {
  Station a([](int out) {
    if (int rc = hold_c1(out)) return rc;
    wait_for_go();
    CST.NAME = "from the cut station";
    Station::tell(out, std::to_string(files::CSTMST.put()));
    // The station works on with a new connection.
    CST.CD = "C1";
    files::CSTMST.hold();
    const int code = files::CSTMST.get(CST_KEY);
    Station::tell(out, std::to_string(code) + ":" + CST.NAME.trimmed());
    return 0;
  });
  ASSERT_EQ(a.read_line(), "held");
  EXPECT_EQ(tillmora::testing::tool_value("", "SELECT count(pg_terminate_backend(pid)) FROM pg_locks WHERE locktype='advisory' "
                                              "AND classid='cstmst'::regclass::oid AND objid=1 AND objsubid=2 AND granted"),
            "1");
  ASSERT_EQ(files::CSTMST.share(), 0);
  CST.CD = "C1";
  files::CSTMST.hold();
  ASSERT_EQ(files::CSTMST.get(CST_KEY), 0);
  CST.NAME = "from another station";
  ASSERT_EQ(files::CSTMST.put(), 0);
  say_go();
  EXPECT_EQ(a.read_line(), std::to_string(RECORD_NOT_AVAILABLE));
  EXPECT_EQ(a.read_line(), "0:from another station");
  EXPECT_EQ(a.wait(), 0);
}

// Stations adding at the same time: every record gets a number of its own, and the key counts
// agree with the records.
TEST_P(AnyStations, StationsAddingAtOnceGetRecordNumbersOfTheirOwn) {
  auto adder = [](const char* prefix) {
    return [prefix](int out) {
      if (files::CSTMST.share() != 0) return 10;
      Station::tell(out, "ready");
      wait_for_go();
      for (int i = 0; i < 100; ++i) {
        CLEAR(CST);
        CST.CD = prefix + std::to_string(i);
        CST.TYPE = "T";
        if (files::CSTMST.add() != 0) return 11;
      }
      return 0;
    };
  };
  Station a(adder("A")), b(adder("B"));
  ASSERT_EQ(a.read_line(), "ready");
  ASSERT_EQ(b.read_line(), "ready");
  say_go();
  EXPECT_EQ(a.wait(), 0);
  EXPECT_EQ(b.wait(), 0);
  ASSERT_EQ(files::CSTMST.share(), 0) << ERROR();
  EXPECT_EQ(files::CSTMST.records(CST_KEY), 201);
  EXPECT_EQ(files::CSTMST.records(CST_TYPEKEY), 201);
  std::set<int32_t> numbers;
  files::CSTMST.set(CST_TYPEKEY);
  while (files::CSTMST.next() == 0) numbers.insert(files::CSTMST.pointer());
  EXPECT_EQ(numbers.size(), 201u);
  EXPECT_EQ(*numbers.rbegin(), 201);
}

}  // namespace
