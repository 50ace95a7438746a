// A customer changed through its table and form while another station (a separate process)
// changes or deletes the same customer.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "masters/customers.h"
#include "scenario/masters_fixture.h"
#include "support/station.h"

using namespace tillmora;
using namespace tillmora::testing;

namespace {

class CustomerBetweenStations : public ProcedureTest {
 protected:
  void SetUp() override {
    ProcedureTest::SetUp();
    CLEAR(CTP);
    CTP.TYPE = "RET";
    ASSERT_EQ(files::CSTTYP.add(), 0);
    CLEAR(CST);
    CST.CD = "A1";
    CST.TYPE = "RET";
    CST.NAME = "Old Name";
    ASSERT_EQ(files::CSTMST.add(), 0);
  }
  // Another station does `change` to customer A1 with its own files; the test waits for it.
  static void other_station(const std::function<int()>& change) {
    Station other([&](int) {
      if (files::CSTMST.share() != 0) return 10;
      CST.CD = "A1";
      if (files::CSTMST.get(CST_KEY) != 0) return 11;
      return change();
    });
    EXPECT_EQ(other.wait(), 0);
  }
  static CSTRecord stored() {
    CLEAR(CST);
    CST.CD = "A1";
    EXPECT_EQ(files::CSTMST.get(CST_KEY), 0);
    return CST;
  }
};

// The customer form's company field (row 6 of the form, which stands at row 1, column 8).
constexpr int kNameRow = 5, kCompanyRow = 6, kFieldCol = 22;

TEST_F(CustomerBetweenStations, ASaveAfterAnotherStationsChangeShowsItsValuesAndTheNextSaveWrites) {
  run(CSTTBL, {ENTER, ENTER, ENTER, ENTER, "My Company", [] {
                 other_station([] {
                   CST.NAME = "Their Name";
                   return files::CSTMST.put();
                 });
               },
               CTRL_ENTER, [] {
                 EXPECT_TRUE(on_screen("CHANGED BY ANOTHER STATION"));
                 EXPECT_EQ(at(kNameRow, kFieldCol, 10), "Their Name");
                 EXPECT_EQ(at(kCompanyRow, kFieldCol, 10), std::string(10, ' '));  // the edit is gone
               },
               ENTER, ENTER, ENTER, "My Company", CTRL_ENTER,
               [] { EXPECT_FALSE(on_screen("CHANGED BY ANOTHER STATION")); }, ESC});
  const CSTRecord c = stored();
  EXPECT_EQ(c.NAME.trimmed(), "Their Name");
  EXPECT_EQ(c.CONM.trimmed(), "My Company");
  EXPECT_EQ(files::CSTMST.records(CST_KEY), 1);
}

TEST_F(CustomerBetweenStations, AChangeOfACustomerAnotherStationDeletedAddsItBack) {
  run(CSTTBL, {ENTER, ENTER, ENTER, ENTER, "My Company", [] { other_station([] { return files::CSTMST.erase(); }); },
               CTRL_ENTER, [] { EXPECT_EQ(row(7).substr(2, 6), "A1    "); }, ESC});
  const CSTRecord c = stored();
  EXPECT_EQ(c.NAME.trimmed(), "Old Name");
  EXPECT_EQ(c.CONM.trimmed(), "My Company");
  EXPECT_EQ(files::CSTMST.records(CST_KEY), 1);
}

}  // namespace
