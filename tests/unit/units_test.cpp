// Units of work: writes in several data files commit together or not at all, also when the
// station is killed at any point of the unit, inside SQLite's own commit included; the same on a
// PostgreSQL shop, where a unit is a server transaction.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>
#include <sqlite3.h>

#include <filesystem>
#include <map>
#include <string>

#include "files/journal.h"
#include "files/records.h"
#include "files/unit.h"
#include "support/station.h"
#include "support/backends.h"

using namespace tillmora;
using tillmora::testing::Station;
using tillmora::testing::Backend;
using tillmora::testing::BackendDir;

namespace {

int g_calls = 0, g_kill_at = 0;  // the count of kill points and where the station dies

KeyedFile* const kFiles[] = {&files::CSTMST, &files::TAXMST, &files::SLSMST};

void open_files() {
  for (KeyedFile* f : kFiles) {
    if (f->share() == FILE_NOT_FOUND) {
      ASSERT_EQ(f->create(), 0) << ERROR();
      ASSERT_EQ(f->share(), 0) << ERROR();
    }
  }
}
void close_files() {
  for (KeyedFile* f : kFiles)
    if (f->is_open()) f->close();
}

// One record in each of the three files, all named `n`.
int write_three(const std::string& n) {
  CLEAR(CST);
  CST.CD = n;
  if (int rc = files::CSTMST.add()) return rc;
  CLEAR(TAX);
  TAX.CD = n.substr(0, 2);
  TAX.TAXRATE = 7.5;
  if (int rc = files::TAXMST.add()) return rc;
  CLEAR(SLM);
  SLM.CD = n.substr(0, 3);
  return files::SLSMST.add();
}

// How many of the three files hold their record, read by plain SQL from another connection.
int stored(const std::string& table, const std::string& cd) {
  const bool server = !setting("database").empty();
  const std::string n = tillmora::testing::tool_value(table + ".DAT", "SELECT COUNT(*) FROM " + table + " WHERE CD=" +
                                                                          (server ? "$1" : "?1"), {cd});
  return n.empty() ? -1 : std::stoi(n);
}
int parts_stored(const std::string& n) {
  return stored("CSTMST", n) + stored("TAXMST", n.substr(0, 2)) + stored("SLSMST", n.substr(0, 3));
}

class UnitsBase : public ::testing::Test {
 protected:
  std::optional<BackendDir> dir;
  virtual Backend backend() const { return Backend::SQLITE; }
  void SetUp() override {
    dir.emplace(backend());
    open_files();
  }
  void TearDown() override {
    files::testing::set_commit_point_hook(nullptr);
    close_files();
  }
};

// Cases of the SQLite files' own mechanism.
class Units : public UnitsBase {};

// The contract, on both backends.
class AnyUnits : public UnitsBase, public ::testing::WithParamInterface<Backend> {
 protected:
  Backend backend() const override { return GetParam(); }
};
INSTANTIATE_TEST_SUITE_P(Backends, AnyUnits, TILLMORA_BOTH_BACKENDS,
                         tillmora::testing::backend_param_name<::testing::TestParamInfo<Backend>>);

TEST_P(AnyUnits, WritesInSeveralFilesAreSeenByOthersOnlyAfterTheCommit) {
  {
    files::Unit unit{files::CSTMST, files::TAXMST, files::SLSMST};
    ASSERT_EQ(unit.status(), 0) << ERROR();
    ASSERT_EQ(write_three("AB1"), 0) << ERROR();
    // The unit reads its own writes; nobody else sees them yet.
    CLEAR(CST);
    CST.CD = "AB1";
    EXPECT_EQ(files::CSTMST.get(CST_KEY), 0);
    EXPECT_EQ(files::CSTMST.records(CST_KEY), 1);
    EXPECT_EQ(parts_stored("AB1"), 0);
    ASSERT_EQ(unit.commit(), 0) << ERROR();
  }
  EXPECT_EQ(parts_stored("AB1"), 3);
  // Back on its own connection, the file reads what was committed.
  CLEAR(TAX);
  TAX.CD = "AB";
  ASSERT_EQ(files::TAXMST.get(TAX_KEY), 0);
  EXPECT_DOUBLE_EQ(TAX.TAXRATE, 7.5);
}

TEST_P(AnyUnits, AUnitLeftWithoutCommitWritesNothing) {
  {
    files::Unit unit{files::CSTMST, files::TAXMST, files::SLSMST};
    ASSERT_EQ(write_three("XY1"), 0);
  }
  EXPECT_EQ(parts_stored("XY1"), 0);
  EXPECT_EQ(files::CSTMST.records(CST_KEY), 0);
  // The files work on as before.
  ASSERT_EQ(write_three("XY2"), 0) << ERROR();
  EXPECT_EQ(parts_stored("XY2"), 3);
}

TEST_P(AnyUnits, AWriteToAFileTheUnitDoesNotNameFailsAndEscapesNothing) {
  {
    files::Unit unit{files::CSTMST, files::TAXMST};
    ASSERT_EQ(write_three("QQ1"), FILE_SYSTEM_ERROR);
    EXPECT_EQ(ERROR(), "FILE NOT IN UNIT OF WORK: SLSMST.DAT");
  }
  EXPECT_EQ(parts_stored("QQ1"), 0);
}

TEST_P(AnyUnits, AFailedWriteInsideAUnitTakesBackOnlyItself) {
  files::Unit unit{files::CSTMST, files::TAXMST, files::SLSMST};
  ASSERT_EQ(write_three("DD1"), 0);
  CLEAR(CST);
  CST.CD = "dd1";
  EXPECT_EQ(files::CSTMST.add(), DUPLICATE_KEY);
  ASSERT_EQ(unit.commit(), 0) << ERROR();
  EXPECT_EQ(parts_stored("DD1"), 3);
  EXPECT_EQ(files::CSTMST.records(CST_KEY), 1);
}

TEST_P(AnyUnits, AnInnerUnitLeftWithoutCommitTakesBackOnlyItsOwnWrites) {
  files::Unit outer{files::CSTMST, files::TAXMST, files::SLSMST};
  CLEAR(CST);
  CST.CD = "OUT";
  ASSERT_EQ(files::CSTMST.add(), 0);
  {
    files::Unit inner{files::TAXMST, files::SLSMST};
    ASSERT_EQ(inner.status(), 0) << ERROR();
    CLEAR(TAX);
    TAX.CD = "IN";
    ASSERT_EQ(files::TAXMST.add(), 0);
  }
  {
    files::Unit inner{files::SLSMST};
    CLEAR(SLM);
    SLM.CD = "KEP";
    ASSERT_EQ(files::SLSMST.add(), 0);
    ASSERT_EQ(inner.commit(), 0);
  }
  EXPECT_EQ(stored("SLSMST", "KEP"), 0);  // kept for the outer commit
  ASSERT_EQ(outer.commit(), 0) << ERROR();
  EXPECT_EQ(stored("CSTMST", "OUT"), 1);
  EXPECT_EQ(stored("TAXMST", "IN"), 0);
  EXPECT_EQ(stored("SLSMST", "KEP"), 1);
}

TEST_P(AnyUnits, ARecordWrittenUnderItsHoldStaysHeldUntilTheUnitEnds) {
  CLEAR(CST);
  CST.CD = "H1";
  ASSERT_EQ(files::CSTMST.add(), 0);
  const int32_t rec = files::CSTMST.pointer();
  // Another station's hold is a lock of its own open file description on the record's byte, or
  // on the server an advisory lock of another session on the table and the record number.
  auto other_can_hold = [&] {
    if (files::CSTMST.storage() == Storage::POSTGRESQL)
      return tillmora::testing::tool_value("", "SELECT pg_try_advisory_lock('cstmst'::regclass::oid::int8::int4, $1::int4)",
                                           {std::to_string(rec)}) == "t";
    int fd = ::open("CSTMST.DAT", O_RDWR | O_CLOEXEC);
    struct flock fl {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = files::kHoldOffset + rec;
    fl.l_len = 1;
    const bool free = fcntl(fd, F_OFD_SETLK, &fl) == 0;
    ::close(fd);
    return free;
  };
  {
    files::Unit unit{files::CSTMST};
    files::CSTMST.hold();
    ASSERT_EQ(files::CSTMST.get(rec), 0);
    CST.NAME = "Changed";
    ASSERT_EQ(files::CSTMST.put(), 0);
    EXPECT_EQ(files::CSTMST.held(), 0);
    EXPECT_FALSE(other_can_hold());
    ASSERT_EQ(unit.commit(), 0);
  }
  EXPECT_TRUE(other_can_hold());
}

// Kills a station at the n-th call of `count_point` while it writes one record in each of three
// files as one unit; false when the station finished before reaching n.
bool killed_at(int n, void (*install)(int n)) {
  Station s([&](int) {
    close_files();
    files::testing::close_unit_connection();
    install(n);
    open_files();
    g_calls = 0;
    files::Unit unit{files::CSTMST, files::TAXMST, files::SLSMST};
    if (write_three("KIL") != 0) return 2;
    return unit.commit() == 0 ? 0 : 3;
  });
  int rc = s.wait();
  if (rc == 0) return false;
  EXPECT_EQ(rc, -SIGKILL) << "the station failed on its own at point " << n;
  return true;
}

// The file's journal, replayed, gives exactly the records it holds: a write and its entry were
// committed together or not at all.
void expect_journal_matches(KeyedFile& f, int n) {
  std::map<int32_t, std::string> replayed;
  ASSERT_EQ(f.journal(0, 0, [&](const files::JournalEntry& e) {
    std::string& image = replayed[e.recno];
    EXPECT_TRUE(files::apply_entry(f.layout(), e, image)) << f.file_name() << " entry " << e.seq;
    if (image.empty()) replayed.erase(e.recno);
    return true;
  }), 0) << ERROR();
  std::vector<int32_t> numbers;
  ASSERT_EQ(f.record_numbers(numbers), 0);
  EXPECT_EQ(numbers.size(), replayed.size()) << f.file_name() << " after a kill at point " << n;
  for (int32_t r : numbers) {
    ASSERT_EQ(f.get(r), 0);
    EXPECT_TRUE(replayed.count(r) && files::same_record(f.layout(), replayed[r], f.snapshot()))
        << f.file_name() << " record " << r << " after a kill at point " << n;
  }
}

void expect_whole_or_nothing(int n) {
  // A new station finds the unit whole or not at all, reads cleanly and leaves no hot journal.
  close_files();
  open_files();
  for (KeyedFile* f : kFiles) expect_journal_matches(*f, n);
  const int parts = parts_stored("KIL");
  EXPECT_TRUE(parts == 0 || parts == 3) << "after a kill at point " << n << ": " << parts << " of 3 parts";
  EXPECT_EQ(files::CSTMST.records(CST_KEY), parts ? 1 : 0);
  if (parts) {
    files::Unit unit{files::CSTMST, files::TAXMST, files::SLSMST};
    CLEAR(CST);
    CST.CD = "KIL";
    ASSERT_EQ(files::CSTMST.get(CST_KEY), 0);
    ASSERT_EQ(files::CSTMST.erase(), 0);
    CLEAR(TAX);
    TAX.CD = "KI";
    ASSERT_EQ(files::TAXMST.get(TAX_KEY), 0);
    ASSERT_EQ(files::TAXMST.erase(), 0);
    CLEAR(SLM);
    SLM.CD = "KIL";
    ASSERT_EQ(files::SLSMST.get(SLM_KEY), 0);
    ASSERT_EQ(files::SLSMST.erase(), 0);
    ASSERT_EQ(unit.commit(), 0) << ERROR();
  }
}

void kill_at_commit_point(int n) {
  g_calls = 0;
  g_kill_at = n;
  files::testing::set_commit_point_hook([] {
    if (++g_calls == g_kill_at) kill(getpid(), SIGKILL);
  });
}

TEST_P(AnyUnits, AStationKilledAtAnyCommitPointLeavesTheUnitWholeOrNotAtAll) {
  int n = 1;
  while (n < 100 && killed_at(n, kill_at_commit_point)) expect_whole_or_nothing(n++);
  EXPECT_GE(n, 5);  // three writes, the commit and after it
  expect_whole_or_nothing(n);
}

// Inside SQLite's commit: every write, sync, truncate and delete of a file is a point where the
// machine may stop. A shim over the default file system kills the station at the n-th.
sqlite3_vfs g_shim;
sqlite3_vfs* g_real = nullptr;
struct ShimFile {
  sqlite3_file base;
  sqlite3_file* real;
};
sqlite3_io_methods g_methods;
void count_io() {
  if (++g_calls == g_kill_at) kill(getpid(), SIGKILL);
}
int shim_open(sqlite3_vfs*, const char* name, sqlite3_file* f, int flags, int* out) {
  auto* sf = reinterpret_cast<ShimFile*>(f);
  sf->real = reinterpret_cast<sqlite3_file*>(reinterpret_cast<char*>(f) + sizeof(ShimFile));
  int rc = g_real->xOpen(g_real, name, sf->real, flags, out);
  sf->base.pMethods = rc == SQLITE_OK && sf->real->pMethods ? &g_methods : nullptr;
  return rc;
}
sqlite3_file* real_of(sqlite3_file* f) { return reinterpret_cast<ShimFile*>(f)->real; }
void install_io_shim(int n) {
  g_calls = 0;
  g_kill_at = n;
  g_real = sqlite3_vfs_find(nullptr);
  g_shim = *g_real;
  g_shim.zName = "killshim";
  g_shim.szOsFile = static_cast<int>(sizeof(ShimFile)) + g_real->szOsFile;
  g_shim.xOpen = shim_open;
  g_shim.xDelete = [](sqlite3_vfs*, const char* name, int sync) {
    count_io();
    return g_real->xDelete(g_real, name, sync);
  };
  g_methods = sqlite3_io_methods{};
  g_methods.iVersion = 1;
  g_methods.xClose = [](sqlite3_file* f) {
    int rc = real_of(f)->pMethods->xClose(real_of(f));
    return rc;
  };
  g_methods.xRead = [](sqlite3_file* f, void* b, int n, sqlite3_int64 o) { return real_of(f)->pMethods->xRead(real_of(f), b, n, o); };
  g_methods.xWrite = [](sqlite3_file* f, const void* b, int n, sqlite3_int64 o) {
    count_io();
    return real_of(f)->pMethods->xWrite(real_of(f), b, n, o);
  };
  g_methods.xTruncate = [](sqlite3_file* f, sqlite3_int64 n) {
    count_io();
    return real_of(f)->pMethods->xTruncate(real_of(f), n);
  };
  g_methods.xSync = [](sqlite3_file* f, int flags) {
    count_io();
    return real_of(f)->pMethods->xSync(real_of(f), flags);
  };
  g_methods.xFileSize = [](sqlite3_file* f, sqlite3_int64* n) { return real_of(f)->pMethods->xFileSize(real_of(f), n); };
  g_methods.xLock = [](sqlite3_file* f, int l) { return real_of(f)->pMethods->xLock(real_of(f), l); };
  g_methods.xUnlock = [](sqlite3_file* f, int l) { return real_of(f)->pMethods->xUnlock(real_of(f), l); };
  g_methods.xCheckReservedLock = [](sqlite3_file* f, int* r) { return real_of(f)->pMethods->xCheckReservedLock(real_of(f), r); };
  g_methods.xFileControl = [](sqlite3_file* f, int op, void* a) { return real_of(f)->pMethods->xFileControl(real_of(f), op, a); };
  g_methods.xSectorSize = [](sqlite3_file* f) { return real_of(f)->pMethods->xSectorSize(real_of(f)); };
  g_methods.xDeviceCharacteristics = [](sqlite3_file* f) { return real_of(f)->pMethods->xDeviceCharacteristics(real_of(f)); };
  sqlite3_vfs_register(&g_shim, 1);
}

int super_journals() {
  int n = 0;
  for (const auto& e : std::filesystem::directory_iterator("."))
    n += e.path().filename().string().find("-mj") != std::string::npos;
  return n;
}

TEST_F(Units, AStationKilledAtAnyFileWriteOfTheCommitLeavesTheUnitWholeOrNotAtAll) {
  int n = 1;
  while (n < 500 && killed_at(n, install_io_shim)) expect_whole_or_nothing(n++);
  EXPECT_GE(n, 12);  // three journals, the super-journal, three files and their syncs
  expect_whole_or_nothing(n);
  // Some kills leave a super-journal that no journal names any more; once old, the next station
  // to open its unit connection removes them.
  ASSERT_GT(super_journals(), 0);
  for (const auto& e : std::filesystem::directory_iterator("."))
    if (e.path().filename().string().find("-mj") != std::string::npos)
      std::filesystem::last_write_time(e.path(), std::filesystem::file_time_type::clock::now() - std::chrono::hours(2));
  files::testing::close_unit_connection();
  { files::Unit unit{files::CSTMST}; }
  EXPECT_EQ(super_journals(), 0);
  expect_whole_or_nothing(n);
}

}  // namespace

namespace {

TEST_P(AnyUnits, NotesKeepTheirValueAndCommitWithTheUnit) {
  EXPECT_EQ(files::CSTMST.note("BASE:1"), 0);
  ASSERT_EQ(files::CSTMST.add_to_note("BASE:1", 5), 0) << ERROR();
  {
    files::Unit unit{files::CSTMST};
    ASSERT_EQ(files::CSTMST.add_to_note("BASE:1", -2), 0) << ERROR();
    EXPECT_EQ(files::CSTMST.note("BASE:1"), 3);
  }
  EXPECT_EQ(files::CSTMST.note("BASE:1"), 5);
  ASSERT_EQ(files::CSTMST.build(), 0);  // a key rebuild keeps them
  EXPECT_EQ(files::CSTMST.note("BASE:1"), 5);
  EXPECT_EQ(files::CSTMST.records(CST_KEY), 0);
}

}  // namespace

namespace {

TEST_F(Units, AFileThatAnOlderStationKeepsInWalModeKeepsTheUnitFromStarting) {
  files::testing::close_unit_connection();
  sqlite3* old_station = nullptr;
  ASSERT_EQ(sqlite3_open("TAXMST.DAT", &old_station), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(old_station, "PRAGMA journal_mode=wal; SELECT COUNT(*) FROM TAXMST", nullptr, nullptr, nullptr), SQLITE_OK);
  {
    files::Unit unit{files::CSTMST, files::TAXMST, files::SLSMST};
    EXPECT_EQ(unit.status(), FILE_BUSY);
    EXPECT_EQ(write_three("WA1"), FILE_BUSY);
    EXPECT_EQ(unit.commit(), FILE_BUSY);
    EXPECT_EQ(ERROR(), "FILE IN USE BY AN OLDER VERSION: TAXMST.DAT");
  }
  EXPECT_EQ(parts_stored("WA1"), 0);
  sqlite3_close(old_station);
  // With the older station gone the file goes back to the rollback journal and units work.
  files::TAXMST.close();
  ASSERT_EQ(files::TAXMST.share(), 0);
  files::Unit unit{files::CSTMST, files::TAXMST, files::SLSMST};
  ASSERT_EQ(write_three("WA2"), 0) << ERROR();
  ASSERT_EQ(unit.commit(), 0) << ERROR();
  EXPECT_EQ(parts_stored("WA2"), 3);
}

}  // namespace

namespace {

// A station killed as its unit's commit is about to delete the super-journal: each file of the
// unit is left with a journal that names it.
void kill_before_the_super_journal_goes(int) {
  install_io_shim(1 << 30);
  g_shim.xDelete = [](sqlite3_vfs*, const char* name, int sync) {
    if (std::string_view(name).find("-mj") != std::string_view::npos) kill(getpid(), SIGKILL);
    return g_real->xDelete(g_real, name, sync);
  };
}

// Stages the race of two stations rolling back files of the same dead unit: while this station
// (rolling CSTMST back) is between its test that TAXMST's journal exists and its open of that
// journal, another station rolls TAXMST back and removes the journal.
sqlite3_vfs g_racing;
sqlite3_vfs* g_below = nullptr;
bool g_raced = false;
int racing_access(sqlite3_vfs*, const char* name, int flags, int* out) {
  const int rc = g_below->xAccess(g_below, name, flags, out);
  if (g_raced || rc != SQLITE_OK || !*out || !std::string_view(name).ends_with("TAXMST.DAT-journal")) return rc;
  g_raced = true;
  Station other([](int) {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2("TAXMST.DAT", &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) return 1;
    return sqlite3_exec(db, "SELECT COUNT(*) FROM TAXMST", nullptr, nullptr, nullptr) == SQLITE_OK ? 0 : 2;
  });
  EXPECT_EQ(other.wait(), 0);
  EXPECT_NE(access(name, F_OK), 0) << "the other station left the journal";
  return rc;
}

TEST_F(Units, StationsRollingBackTheFilesOfOneDeadUnitAtTheSameTimeReadCleanly) {
  ASSERT_TRUE(killed_at(1, kill_before_the_super_journal_goes));
  ASSERT_GT(super_journals(), 0);
  close_files();
  g_below = sqlite3_vfs_find(nullptr);
  g_racing = *g_below;
  g_racing.zName = "racing";
  g_racing.xAccess = racing_access;
  sqlite3_vfs_register(&g_racing, 1);
  g_raced = false;
  for (KeyedFile* f : kFiles) EXPECT_EQ(f->share(), 0) << f->file_name() << ": " << ERROR();
  EXPECT_EQ(parts_stored("KIL"), 0);
  close_files();
  sqlite3_vfs_unregister(&g_racing);
  sqlite3_vfs_register(g_below, 1);
  EXPECT_TRUE(g_raced) << "the race was not staged";
  open_files();
  expect_whole_or_nothing(0);
}

}  // namespace

namespace {

// On a PostgreSQL shop too the unit takes its files' write locks (their rows of the bookkeeping
// table) at its start, in one order on every station.
class ServerUnits : public UnitsBase {
 protected:
  Backend backend() const override { return Backend::POSTGRESQL; }
};

TEST_F(ServerUnits, AUnitHoldsTheWriteLocksOfItsFilesFromItsStart) {
  PGconn* other = PQconnectdb(tillmora::testing::test_postgres());
  ASSERT_EQ(PQstatus(other), CONNECTION_OK);
  PQclear(PQexec(other, ("SET search_path TO " + dir->schema()).c_str()));
  auto other_can_write = [&](const char* file) {
    PQclear(PQexec(other, "BEGIN"));
    PGresult* r = PQexec(other, (std::string("SELECT 1 FROM tillmora_counters WHERE file='") + file +
                                 "' AND name='#LASTRECNO' FOR UPDATE NOWAIT").c_str());
    const bool free = PQresultStatus(r) == PGRES_TUPLES_OK && PQntuples(r) == 1;
    PQclear(r);
    PQclear(PQexec(other, "ROLLBACK"));
    return free;
  };
  {
    files::Unit unit{files::CSTMST, files::TAXMST};
    ASSERT_EQ(unit.status(), 0) << ERROR();
    EXPECT_FALSE(other_can_write("cstmst"));
    EXPECT_FALSE(other_can_write("taxmst"));
    EXPECT_TRUE(other_can_write("slsmst"));
  }
  EXPECT_TRUE(other_can_write("cstmst"));
  PQfinish(other);
}

// The unit takes the write lock of each of its files when it starts, before it reads anything:
// SQLite would fail a read-then-write at once, without waiting, when another station writes.
TEST_F(Units, AUnitHoldsTheWriteLocksOfItsFilesFromItsStart) {
  auto other_can_write = [](const char* file) {
    sqlite3* db = nullptr;
    sqlite3_open(file, &db);
    const int rc = sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    return rc == SQLITE_OK;
  };
  {
    files::Unit unit{files::CSTMST, files::TAXMST};
    EXPECT_FALSE(other_can_write("CSTMST.DAT"));
    EXPECT_FALSE(other_can_write("TAXMST.DAT"));
    EXPECT_TRUE(other_can_write("SLSMST.DAT"));
  }
  EXPECT_TRUE(other_can_write("CSTMST.DAT"));
}

}  // namespace
