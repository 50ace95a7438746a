// Invoice lines sold by several stations at once (separate processes on one data directory).
#include <gtest/gtest.h>

#include <string>

#include "files/records.h"
#include "masters/form.h"
#include "sales/invoices.h"
#include "screen/backend.h"
#include "screen/cells.h"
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

class SellingStations : public FormStationsTest {
 protected:
  void seed() override {
    CLEAR(ITM);
    ITM.CDGRP = "IT1";
    ITM.DESC1 = "Widget";
    ITM.QTYBAL = 1000;
    ITM.RATE = 2.50;
    ASSERT_EQ(files::ITMMST.add(), 0);
    CLEAR(INV);
    INV.INVNO = 1;
    INV.CSTCD = "C1";
    ASSERT_EQ(files::INVOICE.add(), 0);
  }
};

// A station at the counter: opens the files, then adds `lines` invoice lines of one unit each
// through the line form, as the operator would type them.
int counter_station(int lines) {
  if (int rc = open_station()) return rc;
  INV.INVNO = 1;
  if (files::INVOICE.get(INV_NOKEY) != 0) return 11;
  return add_through_form(lines, INVITMFRM, [](int) {
    CLEAR(INI);
    screen::script({"IT1", ENTER, "1", ENTER, ENTER, ENTER, ENTER});
  });
}

TEST_F(SellingStations, TwoStationsSellingTheSameItemAtOnceLoseNoMovement) {
  Station a([](int) { return counter_station(200); });
  Station b([](int) { return counter_station(200); });
  EXPECT_EQ(a.wait(), 0);
  EXPECT_EQ(b.wait(), 0);
  ASSERT_EQ(files::ITMMST.share(), 0);
  ASSERT_EQ(files::INVITM.share(), 0);
  ITM.CDGRP = "IT1";
  ASSERT_EQ(files::ITMMST.get(ITM_KEY), 0);
  EXPECT_EQ(ITM.QTYBAL, 1000 - 400);
  EXPECT_EQ(files::INVITM.records(INI_INVNOKEY), 400);
}

TEST_F(SellingStations, ALineChangedByAnotherStationMovesStockFromItsNewQuantity) {
  ASSERT_EQ(open_station(), 0);
  INV.INVNO = 1;
  ASSERT_EQ(files::INVOICE.get(INV_NOKEY), 0);
  // A line of 5 (sold: stock 995).
  CLEAR(INI);
  REQUEST = REQ_ADD;
  screen::script({"IT1", ENTER, "5", ENTER, ENTER, ENTER, ENTER});
  INVITMFRM();
  ASSERT_EQ(REQUEST, 0);
  const int32_t line = files::INVITM.pointer();
  // This station changes it to 2 while another station changes it to 3 first.
  bool changed_message = false;
  ASSERT_EQ(files::INVITM.get(line), 0);
  REQUEST = REQ_CHANGE;
  screen::clear_script();
  screen::type("2");
  screen::push_action([line] {
    Station other([line](int) {
      if (int rc = open_station()) return rc;
      INV.INVNO = 1;
      if (files::INVOICE.get(INV_NOKEY) != 0 || files::INVITM.get(line) != 0) return 11;
      REQUEST = REQ_CHANGE;
      screen::script({"3", CTRL_ENTER});
      INVITMFRM();
      return REQUEST == 0 ? 0 : 12;
    });
    EXPECT_EQ(other.wait(), 0);
  });
  screen::push_key(CTRL_ENTER);
  screen::push_action([&] {
    for (int r = 1; r <= 25; ++r)
      if (screen::row_text(r).find("CHANGED BY ANOTHER STATION") != std::string::npos) changed_message = true;
  });
  // Back on the item code with the stored values: on to the quantity, and 2 again.
  screen::script({ENTER, "2", CTRL_ENTER});
  INVITMFRM();
  EXPECT_TRUE(changed_message);
  EXPECT_EQ(REQUEST, 0);
  ASSERT_EQ(files::INVITM.get(line), 0);
  EXPECT_DOUBLE_EQ(INI.QTY, 2.0);
  ITM.CDGRP = "IT1";
  ASSERT_EQ(files::ITMMST.get(ITM_KEY), 0);
  EXPECT_EQ(ITM.QTYBAL, 998);  // 1000 - 2: the other station's change counted once, ours from 3
}

}  // namespace
