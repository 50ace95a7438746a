// The locks of the keyed-file layer: a hold that the system cannot lock at all is a file error
// at once (never an endless wait), and a nested unit of work takes no write lock of its own, so
// that every station takes its write locks in one order.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cerrno>
#include <ostream>
#include <stdexcept>
#include <string>

#include "files/records.h"
#include "files/unit.h"
#include "support/temp_dir.h"

using namespace tillmora;
using tillmora::testing::TempDir;

namespace {

struct LockFault {
  const char* name;
  int first;          // the errno of the first try
  int then;           // of every later try (0: the lock is taken)
  int code;           // what the read reports
  bool waits;         // whether the read waited (the wait hook ran)
};

void PrintTo(const LockFault& f, std::ostream* os) { *os << f.name; }

class HoldLocks : public ::testing::TestWithParam<LockFault> {
 protected:
  TempDir dir;
  int tries = 0, waits = 0;
  void SetUp() override {
    ASSERT_EQ(files::CSTMST.create(), 0) << ERROR();
    ASSERT_EQ(files::CSTMST.share(), 0) << ERROR();
    CLEAR(CST);
    CST.CD = "C1";
    ASSERT_EQ(files::CSTMST.add(), 0) << ERROR();
    const LockFault p = GetParam();
    files::testing::set_hold_lock_fault([this, p] { return tries++ == 0 ? p.first : p.then; });
    // A read that keeps waiting is stopped here rather than hanging the test.
    files::set_wait_hook([this] {
      if (++waits > 25) throw std::runtime_error("still waiting for the hold");
    });
  }
  void TearDown() override {
    files::testing::set_hold_lock_fault(nullptr);
    files::set_wait_hook(nullptr);
    for (KeyedFile* f : files::all())
      if (f->is_open()) f->close();
  }
  void expect_outcome(int code) {
    const LockFault p = GetParam();
    EXPECT_EQ(code, p.code) << ERROR();
    EXPECT_EQ(waits > 0, p.waits);
    if (p.code == 0) {
      EXPECT_EQ(files::CSTMST.held(), 1);
      EXPECT_EQ(CST.CD.trimmed(), "C1");
    } else {
      EXPECT_EQ(files::CSTMST.held(), 0);
      EXPECT_EQ(ERROR(), "FILE SYSTEM ERROR: " + std::string(strerror(p.first)));
    }
  }
};

TEST_P(HoldLocks, AHeldReadByNumber) {
  files::CSTMST.hold();
  expect_outcome(files::CSTMST.get(1));
}

TEST_P(HoldLocks, AHeldReadByKey) {
  CLEAR(CST);
  CST.CD = "C1";
  files::CSTMST.hold();
  expect_outcome(files::CSTMST.get(CST_KEY));
}

TEST_P(HoldLocks, AHeldReadInsideAUnitOfWork) {
  files::Unit unit{files::CSTMST};
  ASSERT_EQ(unit.status(), 0) << ERROR();
  files::CSTMST.hold();
  expect_outcome(files::CSTMST.get(1));
}

INSTANTIATE_TEST_SUITE_P(
    Faults, HoldLocks,
    ::testing::Values(LockFault{"BadDescriptor", EBADF, EBADF, FILE_SYSTEM_ERROR, false},
                      LockFault{"NoLocksLeft", ENOLCK, ENOLCK, FILE_SYSTEM_ERROR, false},
                      LockFault{"InterruptedOnce", EINTR, 0, 0, false},
                      LockFault{"HeldByAnotherStationForAWhile", EACCES, 0, 0, true}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------------

class NestedUnits : public ::testing::Test {
 protected:
  TempDir dir;
  void SetUp() override {
    for (KeyedFile* f : {&files::CSTMST, &files::TAXMST}) {
      ASSERT_EQ(f->create(), 0) << ERROR();
      ASSERT_EQ(f->share(), 0) << ERROR();
    }
  }
  void TearDown() override {
    for (KeyedFile* f : files::all())
      if (f->is_open()) f->close();
  }
  static int64_t rows(const char* table) {
    sqlite3* db = nullptr;
    sqlite3_open((std::string(table) + ".DAT").c_str(), &db);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, ("SELECT COUNT(*) FROM " + std::string(table)).c_str(), -1, &st, nullptr);
    int64_t n = sqlite3_step(st) == SQLITE_ROW ? sqlite3_column_int64(st, 0) : -1;
    sqlite3_finalize(st);
    sqlite3_close(db);
    return n;
  }
};

// A file that an earlier unit left attached, but that no enclosing unit named, would take its
// write lock after the outer unit's, out of file-name order: the inner unit does not start, and
// nothing of the operation is written.
TEST_F(NestedUnits, AnInnerUnitMayNotNameAFileTheOuterUnitsDidNotName) {
  {
    files::Unit earlier{files::TAXMST};
    ASSERT_EQ(earlier.commit(), 0) << ERROR();
  }
  files::Unit outer{files::CSTMST};
  ASSERT_EQ(outer.status(), 0) << ERROR();
  CLEAR(CST);
  CST.CD = "OUT";
  ASSERT_EQ(files::CSTMST.add(), 0) << ERROR();
  {
    files::Unit inner{files::CSTMST, files::TAXMST};
    EXPECT_EQ(inner.status(), FILE_SYSTEM_ERROR);
    CLEAR(TAX);
    TAX.CD = "IN";
    EXPECT_EQ(files::TAXMST.add(), FILE_SYSTEM_ERROR);
    EXPECT_EQ(inner.commit(), FILE_SYSTEM_ERROR);
    EXPECT_EQ(ERROR(), "FILE NOT IN UNIT OF WORK: TAXMST.DAT");
  }
  EXPECT_NE(outer.commit(), 0);
  EXPECT_EQ(rows("CSTMST"), 0);
  EXPECT_EQ(rows("TAXMST"), 0);
}

// Files named by an enclosing unit serve units nested at any depth.
TEST_F(NestedUnits, UnitsNestedTwiceUseTheFilesOfTheOutermost) {
  files::Unit outer{files::CSTMST, files::TAXMST};
  {
    files::Unit middle{files::CSTMST};
    ASSERT_EQ(middle.status(), 0) << ERROR();
    {
      files::Unit inner{files::TAXMST};
      ASSERT_EQ(inner.status(), 0) << ERROR();
      CLEAR(TAX);
      TAX.CD = "IN";
      ASSERT_EQ(files::TAXMST.add(), 0) << ERROR();
      ASSERT_EQ(inner.commit(), 0) << ERROR();
    }
    CLEAR(CST);
    CST.CD = "MID";
    ASSERT_EQ(files::CSTMST.add(), 0) << ERROR();
    ASSERT_EQ(middle.commit(), 0) << ERROR();
  }
  ASSERT_EQ(outer.commit(), 0) << ERROR();
  EXPECT_EQ(rows("CSTMST"), 1);
  EXPECT_EQ(rows("TAXMST"), 1);
}

}  // namespace
