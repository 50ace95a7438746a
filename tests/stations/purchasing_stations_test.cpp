// Goods received by several stations at once (separate processes on one data directory).
#include <gtest/gtest.h>

#include "files/records.h"
#include "purchasing/purchase_lines.h"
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

class ReceivingStations : public FormStationsTest {
 protected:
  void seed() override {
    CLEAR(ITM);
    ITM.CDGRP = "IT1";
    ITM.DESC1 = "Widget";
    ITM.QTYBAL = 10;
    ITM.AVGCOST = 5.00;
    ITM.SERIAL = "N";
    ASSERT_EQ(files::ITMMST.add(), 0);
    for (int no : {1, 2}) {
      CLEAR(PUR);
      PUR.PURNO = no;
      PUR.VNDCD = "V1";
      ASSERT_EQ(files::PURCHASE.add(), 0);
    }
  }
};

// A station at the goods-in desk: opens the files, then receives `lines` lines of 2 units each
// at `cost` on purchase `purno` through the line form, as the operator would type them.
int receiving_station(int purno, int lines, const char* cost) {
  if (int rc = open_station()) return rc;
  PUR.PURNO = purno;
  if (files::PURCHASE.get(PUR_KEY) != 0) return 11;
  return add_through_form(lines, PURITMFRM, [cost](int) {
    CLEAR(PRI);
    screen::script({"IT1", ENTER, "2", ENTER, cost, ENTER});
  });
}

TEST_F(ReceivingStations, TwoStationsReceivingTheSameItemAtOnceRaiseItsStockByTheSum) {
  Station a([](int) { return receiving_station(1, 150, "4"); });
  Station b([](int) { return receiving_station(2, 150, "6"); });
  EXPECT_EQ(a.wait(), 0);
  EXPECT_EQ(b.wait(), 0);
  for (KeyedFile* f : {&files::ITMMST, &files::PURITM, &files::VNDITM}) ASSERT_EQ(f->share(), 0);
  ITM.CDGRP = "IT1";
  ASSERT_EQ(files::ITMMST.get(ITM_KEY), 0);
  EXPECT_EQ(ITM.QTYBAL, 10 + 2 * 300);
  EXPECT_GE(ITM.AVGCOST, 4.00);
  EXPECT_LE(ITM.AVGCOST, 6.00);
  EXPECT_TRUE(ITM.RECNTCOST == 4.00 || ITM.RECNTCOST == 6.00);
  EXPECT_EQ(files::PURITM.records(PRI_KEY), 300);
  EXPECT_EQ(files::VNDITM.records(VNI_VNDKEY), 1);  // one price for the vendor and item
}

}  // namespace
