// Many ADDs in one unit of work (an import): inside the unit the key counts and record numbers
// are kept in memory and written with its commit, so they must follow the unit's commit, its
// inner units left without commit, and a unit taken back, exactly as stored ones would; on the
// SQLite files and on a PostgreSQL shop alike.
#include <gtest/gtest.h>

#include <string>

#include "files/records.h"
#include "files/unit.h"
#include "support/backends.h"

using namespace tillmora;
using tillmora::testing::Backend;
using tillmora::testing::BackendDir;

namespace {

class BulkAdds : public ::testing::TestWithParam<Backend> {
 protected:
  BackendDir dir{GetParam()};
  void SetUp() override {
    ASSERT_EQ(files::CSTMST.create(), 0) << ERROR();
    ASSERT_EQ(files::CSTMST.share(), 0);
  }
  void TearDown() override {
    for (KeyedFile* f : files::all())
      if (f->is_open()) f->close();
    files::testing::close_unit_connection();
  }
  // Adds a customer; its record number, or -code.
  static int32_t add(const char* cd, const char* type = "T") {
    CLEAR(CST);
    CST.CD = cd;
    CST.TYPE = type;
    const int code = files::CSTMST.add();
    return code == 0 ? files::CSTMST.pointer() : -code;
  }
  static void expect_counts(int32_t n) {
    EXPECT_EQ(files::CSTMST.records(CST_KEY), n);
    EXPECT_EQ(files::CSTMST.records(CST_TYPEKEY), n);
  }
};

TEST_P(BulkAdds, CountsAndNumbersFollowTheUnitAndItsInnerUnits) {
  {
    files::Unit unit{files::CSTMST};
    EXPECT_EQ(add("A1"), 1);
    EXPECT_EQ(add("A2"), 2);
    EXPECT_EQ(add("a1"), -DUPLICATE_KEY);  // refused whole: neither counted nor numbered
    expect_counts(2);
    {
      files::Unit inner{files::CSTMST};
      EXPECT_EQ(add("B1"), 3);
      expect_counts(3);
    }  // left without commit
    expect_counts(2);
    EXPECT_EQ(add("A3"), 3);
    {
      files::Unit inner{files::CSTMST};
      EXPECT_EQ(add(""), 4);  // no entry in the code key
      ASSERT_EQ(inner.commit(), 0);
    }
    EXPECT_EQ(files::CSTMST.records(CST_KEY), 3);
    EXPECT_EQ(files::CSTMST.records(CST_TYPEKEY), 4);
    ASSERT_EQ(unit.commit(), 0) << ERROR();
  }
  EXPECT_EQ(files::CSTMST.records(CST_KEY), 3);
  EXPECT_EQ(files::CSTMST.records(CST_TYPEKEY), 4);
  {
    files::Unit unit{files::CSTMST};
    EXPECT_EQ(add("D1"), 5);
  }  // taken back
  ASSERT_EQ(files::CSTMST.close(), 0);
  ASSERT_EQ(files::CSTMST.share(), 0) << ERROR();  // as another station reads them
  EXPECT_EQ(files::CSTMST.records(CST_KEY), 3);
  EXPECT_EQ(files::CSTMST.records(CST_TYPEKEY), 4);
  EXPECT_EQ(add("E1"), 5);
}

INSTANTIATE_TEST_SUITE_P(Backends, BulkAdds, TILLMORA_BOTH_BACKENDS,
                         tillmora::testing::backend_param_name<::testing::TestParamInfo<Backend>>);

}  // namespace
