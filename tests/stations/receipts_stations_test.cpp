// Receipts recorded on one invoice by several stations at once (separate processes on one data
// directory): the invoice's amount paid ends as the sum of its receipts.
#include <gtest/gtest.h>

#include <string>

#include "files/records.h"
#include "sales/receipts.h"
#include "screen/backend.h"
#include "screen/keys.h"
#include "screen/memory_backend.h"
#include "shell/globals.h"
#include "support/station.h"
#include "support/temp_dir.h"

using namespace tillmora;
using tillmora::testing::Station;
using tillmora::testing::TempDir;

namespace {

class ReceiptStations : public ::testing::Test {
 protected:
  TempDir dir;
  void SetUp() override {
    for (KeyedFile* f : files::all()) {
      ASSERT_EQ(f->create(), 0);
      ASSERT_EQ(f->share(), 0);
    }
    CLEAR(PRM);
    ASSERT_EQ(files::PRMMST.add(), 0);
    CLEAR(CST);
    CST.CD = "C1";
    CST.NAME = "First Customer";
    ASSERT_EQ(files::CSTMST.add(), 0);
    CLEAR(INV);
    INV.INVNO = 1;
    INV.CSTCD = "C1";
    INV.INVAMT = 100000.00;
    ASSERT_EQ(files::INVOICE.add(), 0);
    for (KeyedFile* f : files::all()) f->close();
  }
  void TearDown() override {
    for (KeyedFile* f : files::all())
      if (f->is_open()) f->close();
  }
};

// A station at the counter: records `count` cash receipts of `amount` on invoice 1 through the
// receipt form, numbered from `first` (typed, so that the stations never wait on each other's
// numbers).
int counter_station(int first, int count, const char* amount) {
  screen::use_memory_backend();
  reset_globals();
  for (KeyedFile* f : files::all())
    if (f->share() != 0) return 10;
  for (int i = 0; i < count; ++i) {
    CLEAR(REC);
    REQUEST = REQ_ADD;
    screen::clear_script();
    const std::string number = std::to_string(first + i);
    screen::script({number.c_str(), ENTER, amount, ENTER, ENTER, "C", ENTER, "C1", ENTER, "1", ENTER, ENTER});
    try {
      RECFRM();
    } catch (const screen::ScriptExhausted&) {
      return 12;
    }
    if (REQUEST != 0) return 13;
  }
  return 0;
}

TEST_F(ReceiptStations, TwoStationsPayingTheSameInvoiceAtOnceLoseNoReceipt) {
  constexpr int kEach = 60;
  Station a([](int) { return counter_station(1000, kEach, "1.00"); });
  Station b([](int) { return counter_station(2000, kEach, "2.50"); });
  EXPECT_EQ(a.wait(), 0);
  EXPECT_EQ(b.wait(), 0);
  ASSERT_EQ(files::INVOICE.share(), 0);
  ASSERT_EQ(files::RECD.share(), 0);
  EXPECT_EQ(files::RECD.records(REC_KEY), 2 * kEach);
  double sum = 0;
  files::RECD.set(REC_KEY);
  while (files::RECD.next() == 0) sum += REC.AMTRECD;
  INV.INVNO = 1;
  ASSERT_EQ(files::INVOICE.get(INV_NOKEY), 0);
  EXPECT_DOUBLE_EQ(sum, kEach * 3.50);
  EXPECT_DOUBLE_EQ(INV.AMTPAID, sum);
  EXPECT_DOUBLE_EQ(INV.INVAMT, 100000.00);
}

}  // namespace
