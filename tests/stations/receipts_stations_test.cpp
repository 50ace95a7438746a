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
#include "support/form_stations.h"
#include "support/station.h"

using namespace tillmora;
using tillmora::testing::Station;
using tillmora::testing::add_through_form;
using tillmora::testing::FormStationsTest;
using tillmora::testing::open_station;

namespace {

class ReceiptStations : public FormStationsTest {
 protected:
  void seed() override {
    CLEAR(CST);
    CST.CD = "C1";
    CST.NAME = "First Customer";
    ASSERT_EQ(files::CSTMST.add(), 0);
    CLEAR(INV);
    INV.INVNO = 1;
    INV.CSTCD = "C1";
    INV.INVAMT = 100000.00;
    ASSERT_EQ(files::INVOICE.add(), 0);
  }
};

// A station at the counter: records `count` cash receipts of `amount` on invoice 1 through the
// receipt form, numbered from `first` (typed, so that the stations never wait on each other's
// numbers).
int counter_station(int first, int count, const char* amount) {
  if (int rc = open_station()) return rc;
  return add_through_form(count, RECFRM, [first, amount](int i) {
    CLEAR(REC);
    const std::string number = std::to_string(first + i);
    screen::script({number.c_str(), ENTER, amount, ENTER, ENTER, "C", ENTER, "C1", ENTER, "1", ENTER, ENTER});
  });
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
