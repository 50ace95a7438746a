// Purchasing operations that change several data files, each run by a station driven with keys
// through its forms and killed at every commit point (support/kill_points.h): whole or not at
// all, the books in order.
#include <gtest/gtest.h>

#include <string>

#include "files/dates.h"
#include "files/records.h"
#include "masters/doc_numbers.h"
#include "purchasing/payments.h"
#include "purchasing/purchase_lines.h"
#include "purchasing/purchase_orders.h"
#include "purchasing/purchases.h"
#include "screen/keys.h"
#include "screen/memory_backend.h"
#include "shell/globals.h"
#include "support/kill_points.h"
#include "support/shop_seed.h"

using namespace tillmora;
using namespace tillmora::testing;

namespace {

// ---------------------------------------------------------------------------------------------
// The shop every operation starts from, written straight into the files and consistent in itself:
// items with no opening stock, whose stock the seeded purchase lines brought in.

// A line of purchase `purno`, with the serial record of the unit it brought in.
void add_bought_line(int purno, const char* item, double qty, double rate, const char* serial = "") {
  add_purchase_line(purno, item, qty, rate, serial);
  if (*serial) add_unit(item, serial);
}

void add_purchase(int purno, double amount, double paid) {
  CLEAR(PUR);
  PUR.PURNO = purno;
  PUR.VNDCD = "V1";
  PUR.TAXCD = "01";
  PUR.DT = day_number(2024, 3, 1);
  PUR.VNDPURNO = "BILL-" + std::to_string(purno);
  PUR.PURAMT = amount;
  PUR.AMTPAID = paid;
  ASSERT_EQ(files::PURCHASE.add(), 0);
}

void seed_shop() {
  add_tax_code("01", 7.5, "County");
  add_vendor();
  add_stocked_item("IT1", 7, 0, "N", 0, 4.00);  // 4 + 3 from purchases 1 and 2
  add_stocked_item("SR1", 1, 0, "Y", 0, 4.00);  // unit S-9 of purchase 1
  // Purchase 1: 4 x 4.00 and a unit at 9.00, 26.88 with tax, 10.00 paid by payment 1.
  add_purchase(1, 26.88, 10.00);
  add_bought_line(1, "IT1", 4, 4.00);
  add_bought_line(1, "SR1", 1, 9.00, "S-9");
  CLEAR(PAY);
  PAY.PAYNO = 1;
  PAY.DT = day_number(2024, 3, 2);
  PAY.VNDCD = "V1";
  PAY.CHQAMT = 10.00;
  PAY.CHQNO = "C1";
  PAY.PURNO = 1;
  PAY.VNDPURNO = "BILL-1";
  PAY.AMTPAID = 10.00;
  ASSERT_EQ(files::PAYMENT.add(), 0);
  // Purchase 2: loose stock only.
  add_purchase(2, 16.13, 0);
  add_bought_line(2, "IT1", 3, 5.00);
  // Open purchase order 7 of loose stock.
  CLEAR(PRO);
  PRO.PONO = 7;
  PRO.COMPLETED = "N";
  PRO.PRIORITY = "1";
  PRO.VNDCD = "V1";
  PRO.TAXCD = "01";
  PRO.SHIPHAND = 4.00;
  PRO.DT = day_number(2024, 2, 1);
  ASSERT_EQ(files::PURORD.add(), 0);
  add_line(files::POITM, POI.PONO, POI.ITMCDGRP, POI.QTY, POI.RATE, 7, "IT1", 2, 3.00);
  add_line(files::POITM, POI.PONO, POI.ITMCDGRP, POI.QTY, POI.RATE, 7, "IT1", 5, 3.50);
  ASSERT_TRUE(store_counter(Counter::PURNO, 2));
  ASSERT_TRUE(store_counter(Counter::PAYNO, 1));
  ASSERT_TRUE(store_counter(Counter::PONO, 7));
}

// ---------------------------------------------------------------------------------------------
// The operations, each as the operator does it in a station. 0 when the operation ended as it
// should; 11 a record to work on is missing, 12 the form wanted more keys, 13 it did not end done.

bool read_purchase(int purno) {
  PUR.PURNO = purno;
  return files::PURCHASE.get(PUR_KEY) == 0;
}

int through(void (*form)(), int request, std::initializer_list<screen::Step> keys) {
  REQUEST = request;
  screen::clear_script();
  screen::script(keys);
  try {
    form();
  } catch (const screen::ScriptExhausted&) {
    return 12;
  }
  return REQUEST == 0 ? 0 : 13;
}

// The lines of purchase 1 are in the PRI buffer, the one for `item` current.
bool read_line(const char* item) {
  CLEAR(PRI);
  PRI.PURNO = 1;
  files::PURITM.set(PRI_KEY, PRI_KEY);
  while (files::PURITM.next() == 0 && PRI.PURNO == 1)
    if (PRI.ITMCDGRP.trimmed() == item) return true;
  return false;
}

int add_serialised_line() {
  if (!read_purchase(1)) return 11;
  CLEAR(PRI);
  return through(PURITMFRM, REQ_ADD, {"SR1", ENTER, "1", ENTER, "7.50", ENTER, "S-10", ENTER});
}

int add_loose_line() {
  if (!read_purchase(1)) return 11;
  CLEAR(PRI);
  return through(PURITMFRM, REQ_ADD, {"IT1", ENTER, "3", ENTER, "6", ENTER});
}

int delete_serialised_line() {
  if (!read_purchase(1) || !read_line("SR1")) return 11;
  return through(PURITMFRM, REQ_DELETE, {ENTER});
}

int take_over_order() {
  CLEAR(PUR);
  // Number 3 as proposed, the date, order 7, the bill number, then through to the save; the line
  // table that follows is left at once.
  return through(PURFRM, REQ_ADD, {ENTER, ENTER, "7", ENTER, "B-77", ENTER, ENTER, ENTER, ENTER, ESC});
}

int delete_purchase() {
  if (!read_purchase(1)) return 11;
  return through(PURFRM, REQ_DELETE, {ENTER});
}

int add_payment() {
  CLEAR(PAY);
  // Number 2 as proposed, a check of 16.88, today, check C2, vendor V1, purchase 1 typed, its
  // balance paid: the check is used up.
  return through(PAYFRM, REQ_ADD, {ENTER, "16.88", ENTER, ENTER, "C2", ENTER, "V1", ENTER, "1", ENTER, "16.88",
                                   ENTER, ENTER});
}

int delete_payment() {
  CLEAR(PAY);
  PAY.PAYNO = 1;
  if (files::PAYMENT.get(PAY_KEY) != 0) return 11;
  return through(PAYFRM, REQ_DELETE, {ENTER});
}

int delete_order() {
  PRO.COMPLETED = "N";
  PRO.PONO = 7;
  if (files::PURORD.get(PRO_KEY) != 0) return 11;
  return through(POFRM, REQ_DELETE, {ENTER});
}

struct Operation {
  const char* name;
  int (*run)();
};

const Operation kOperations[] = {
    {"PurchaseLineAddedWithItsUnitCostAndVendorPrice", add_serialised_line},
    {"PurchaseLineOfLooseStockAdded", add_loose_line},
    {"PurchaseLineDeletedWithItsUnit", delete_serialised_line},
    {"PurchaseTakingOverAnOrder", take_over_order},
    {"PurchaseDeletedWithItsLines", delete_purchase},
    {"VendorPaymentAdded", add_payment},
    {"VendorPaymentDeleted", delete_payment},
    {"PurchaseOrderDeletedWithItsLines", delete_order},
};

void PrintTo(const Operation& o, std::ostream* os) { *os << o.name; }

class KilledMidway : public KillPointsTest, public ::testing::WithParamInterface<Operation> {
 protected:
  void seed() override { ASSERT_NO_FATAL_FAILURE(seed_shop()); }
};

TEST_P(KilledMidway, LeavesTheOperationWholeOrNotAtAllAndTheBooksInOrder) {
  expect_whole_or_nothing(from_the_start(GetParam().run));
}

INSTANTIATE_TEST_SUITE_P(Operations, KilledMidway, ::testing::ValuesIn(kOperations),
                         [](const ::testing::TestParamInfo<Operation>& i) { return std::string(i.param.name); });

}  // namespace
