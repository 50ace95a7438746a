// The company setup and the document numbers.
#include <gtest/gtest.h>

#include "masters/company.h"
#include "masters/doc_numbers.h"
#include "masters_fixture.h"

#include <vector>

using namespace tillmora;
using namespace tillmora::testing;

namespace {

class Company : public ProcedureTest {
 protected:
  void SetUp() override {
    ProcedureTest::SetUp();
    ASSERT_EQ(files::PRMMST.create(), 0);  // an empty company file, as a new installation has
    ASSERT_EQ(files::PRMMST.share(), 0);
  }
};

TEST_F(Company, TheFirstSetupFillsTheDocumentLinesFromTheCompany) {
  run(PRMFRM, {"Corner Hardware", ENTER, "12 Main Street", ENTER, "Springfield", ENTER, "IL", ENTER, "62701",
               ENTER, "217-555-0100", ENTER,
               // the ten counters and the finance rate
               ENTER, ENTER, ENTER, ENTER, ENTER, ENTER, ENTER, ENTER, ENTER, ENTER, "2", ENTER,
               [] {
                 // The header window, filled for a first setup.
                 EXPECT_EQ(at(7, 3, 20), "Corner Hardware     ");
                 EXPECT_EQ(at(8, 3, 20), "12 Main Street      ");
                 EXPECT_EQ(at(9, 3, 25), "Springfield   IL 62701   ");
                 EXPECT_EQ(at(10, 3, 15), "217-555-0100   ");
                 EXPECT_EQ(at(15, 3, 61), "WARRANTY : Unless  otherwise  noted  all items carry a 90 day");
                 EXPECT_EQ(at(20, 3, 75), std::string(75, '-'));
               },
               CTRL_ENTER});
  EXPECT_EQ(REQUEST, 0);
  ASSERT_EQ(files::PRMMST.get(1), 0);
  EXPECT_EQ(PRM.NAME.trimmed(), "Corner Hardware");
  EXPECT_EQ(PRM.HEAD3.trimmed(), "Springfield   IL 62701");
  EXPECT_EQ(PRM.FOOT4.trimmed(), "A Finance Charge of 2% per month for balances outstanding");
  EXPECT_EQ(PRM.FOOT5.str().substr(0, 31), "over 30 days will be applied.  ");
  EXPECT_EQ(PRM.FINRATE, 2);
  EXPECT_EQ(PRM.INVNO, 0);
  EXPECT_NE(files::PRMMST.get(2), 0);  // one record only
}

TEST_F(Company, ABlankCompanyNameIsRefusedAndTheRateRefusesAFraction) {
  int beeps = screen::beep_count();
  run(PRMFRM, {ENTER, [] { EXPECT_TRUE(on_screen("Record will be Added")); }, CTRL_ESC});
  EXPECT_GT(screen::beep_count(), beeps);
  EXPECT_NE(files::PRMMST.get(1), 0);
  // The rate is stored in whole percents: "1.5" is refused with the beep and the cursor stays on
  // the rate (it was stored as 15).
  beeps = screen::beep_count();
  run(PRMFRM, {"Shop", ENTER, ENTER, ENTER, ENTER, ENTER, ENTER, ENTER, ENTER, ENTER, ENTER, ENTER, ENTER, ENTER,
               ENTER, ENTER, ENTER, "1.5", ENTER,
               [&] {
                 EXPECT_EQ(screen::beep_count(), beeps + 1);
                 EXPECT_EQ(screen::cursor().row, 4 + 17 - 1);
               },
               CTRL_ESC});
  EXPECT_NE(files::PRMMST.get(1), 0);  // nothing was saved
}

TEST_F(Company, ACounterSetBackSkipsUsedNumbersOneAtATime) {
  CLEAR(PRM);
  PRM.INVNO = 2;
  ASSERT_EQ(files::PRMMST.add(), 0);
  for (int no = 1; no <= 5; ++no) {
    CLEAR(INV);
    INV.INVNO = no;
    ASSERT_EQ(files::INVOICE.add(), 0);
  }
  CLEAR(INV);
  INV.INVNO = propose_number(Counter::INVNO);
  EXPECT_EQ(INV.INVNO, 3);
  std::vector<int> tried;
  while (!take_number(files::INVOICE, INV.INVNO, Counter::INVNO)) tried.push_back(INV.INVNO);
  EXPECT_EQ(tried, (std::vector<int>{3, 4, 5, 6}));
  EXPECT_EQ(INV.INVNO, 6);
  ASSERT_EQ(files::PRMMST.get(1), 0);
  EXPECT_EQ(PRM.INVNO, 6);
  // Deleting the newest gives its number back; an older one does not.
  give_back_number(Counter::INVNO, 6);
  give_back_number(Counter::INVNO, 3);
  ASSERT_EQ(files::PRMMST.get(1), 0);
  EXPECT_EQ(PRM.INVNO, 5);
}

TEST_F(Company, ACounterChangeKeepsTheOtherCountersAsStored) {
  CLEAR(PRM);
  ASSERT_EQ(files::PRMMST.add(), 0);
  // This station's copy says 0 receipts; another station has issued receipt 9 meanwhile.
  PRMRecord stale = PRM;
  PRM.RECDNO = 9;
  ASSERT_EQ(files::PRMMST.put(), 0);
  PRM = stale;
  EXPECT_EQ(next_number(Counter::INVNO), 1);
  ASSERT_EQ(files::PRMMST.get(1), 0);
  EXPECT_EQ(PRM.RECDNO, 9);
  EXPECT_EQ(PRM.INVNO, 1);
}

}  // namespace
