// Purchase orders as the operator enters them: numbers unique with their completion flag, the
// lines and their totals (shown, never stored), deleting an order, the table's locator.
#include <gtest/gtest.h>

#include "documents/print_hooks.h"
#include "purchasing/purchase_orders.h"
#include "purchasing_fixture.h"

using namespace tillmora;
using namespace tillmora::testing;

namespace {

// Each test seeds orders, items and counters with the fixture's helpers, plays a list of keys into
// a table procedure through run, and lets the lambdas between the keys look at the screen and
// buffers at that exact step. Once run returns, the files and the number counter are read back.
// Everything passes through global record buffers such as PRO and POI, so a helper that reads a
// record also replaces what a test held there. Tests that open the line table directly must first
// load the order into PRO and set REQUEST.
class PurchaseOrders : public PurchasingTest {
 protected:
  // Scans the whole line file in POI_KEY order, adding 1 for each match, until next returns
  // nonzero. The scan overwrites POI, so nothing a test still needs may be held there.
  static int order_lines(int no) {
    int n = 0;
    files::POITM.set(POI_KEY);
    while (files::POITM.next() == 0) n += POI.PONO == no;
    return n;
  }
};

// The keys of a new order's header after its number: date, tax 01, shipping, reference,
// completion (blank), vendor V1, priority and the remarks as they stand.
#define ORDER_AFTER_NUMBER ENTER, "01", ENTER, ENTER, "REF-9", ENTER, ENTER, "V1", ENTER, ENTER, ENTER, ENTER, ENTER

TEST_F(PurchaseOrders, TheFirstOrderOfAnEmptyFileIsOpenWithPriorityOne) {
  // The counter holds the last number given out, so 40 makes the form propose 41.
  ASSERT_TRUE(store_counter(Counter::PONO, 40));
  run(POTBL, {[] {
                EXPECT_TRUE(on_screen("P U R C H A S E   O R D E R"));
                EXPECT_EQ(PRO.PONO, 41);
                EXPECT_EQ(at(4, 65, 8), format_mmddyy(today()));
                EXPECT_TRUE(on_screen("Record will be Added"));
              },
              ENTER, ENTER, "01", ENTER, [] { EXPECT_EQ(at(5, 27, 6), "County"); }, ENTER, "REF-9", ENTER,
              ENTER,  // the completion flag left blank
              [] {
                // Both defaults are filled in by the time the cursor reaches the vendor, although
                // the operator typed neither.
                EXPECT_EQ(at(6, 65, 1), "N");
                EXPECT_EQ(at(8, 65, 1), "1");
              },
              "V1", ENTER, [] { EXPECT_EQ(at(7, 31, 13), "Vendor One Co"); }, ENTER, ENTER, ENTER, ENTER,
              // saved: the line table opens its form at once; leaving it closes the table
              [] { EXPECT_TRUE(on_screen("Item Code      Item Name              Availbl Ordered   Rate")); }, ESC,
              [] {
                EXPECT_EQ(at(12, 14, 6), "    41");
                EXPECT_EQ(at(12, 30, 13), "Vendor One Co");
                EXPECT_EQ(at(12, 62, 1), "N");
                EXPECT_EQ(at(12, 66, 1), "1");
              },
              ESC});
  // An order is looked up by its completion flag together with its number, so this also proves
  // that the blank flag was stored as "N".
  ASSERT_TRUE(read_order("N", 41));
  EXPECT_EQ(PRO.PRIORITY.str(), "1");
  EXPECT_EQ(PRO.DT, today());
  EXPECT_EQ(PRO.WONO.trimmed(), "REF-9");
  EXPECT_EQ(counter(Counter::PONO), 41);
}

// Lines are found by the order number alone: an open order never takes the number of a
// completed one (it would show and delete that order's lines), nor of another open one.
TEST_F(PurchaseOrders, AnOrderMayNotTakeTheNumberOfAnotherOrder) {
  order(5, "Y");
  order(6, "N");
  ASSERT_TRUE(store_counter(Counter::PONO, 6));
  // Number 5 is on file with "Y" and the new order would be "N", so it is refused with a message
  // of its own. Number 6 is already open and meets the ordinary duplicate-key message.
  run(POTBL, {INS, "5", ENTER, ENTER, "01", ENTER, ENTER, ENTER, ENTER,
              [] {
                EXPECT_TRUE(on_screen("A COMPLETED ORDER HAS THIS NO."));
                EXPECT_EQ(at(4, 22, 6), "     5");  // the typed values stay
              },
              CTRL_ESC,
              INS, "6", ENTER, ENTER, "01", ENTER, ENTER, ENTER, ENTER,
              [] { EXPECT_TRUE(on_screen("CREATES DUPLICATE KEY")); },
              CTRL_ESC, ESC});
  EXPECT_TRUE(read_order("Y", 5));
  EXPECT_FALSE(read_order("N", 5));
  EXPECT_EQ(files::PURORD.records(PRO_KEY), 2);
  // A refused order must not use up a number: the counter stays where the test put it.
  EXPECT_EQ(counter(Counter::PONO), 6);
}

TEST_F(PurchaseOrders, LinesShowTheirTotalsAndNothingIsStored) {
  CLEAR(TAX);
  TAX.CD = "02";
  TAX.TAXRATE = 8.25;
  ASSERT_EQ(files::TAXMST.add(), 0);
  item("IT1");
  item("IT2");
  order(3, "N", 4.00);
  order_line(3, "IT1", 2, 10.00);
  order_line(3, "IT2", 1, 5.50);
  ASSERT_TRUE(read_order("N", 3));
  // Both snapshots directly follow a read_order, so they compare the record as stored and not
  // whatever the table left in the buffer.
  const std::string stored = files::PURORD.snapshot();
  REQUEST = REQ_CHANGE;
  // The lines make 2 x 10.00 + 5.50 = 25.50. Tax at 8.25 % is 2.10375, shown as 2.10, and with
  // 4.00 shipping the total is 31.60.
  run(POITMTBL, {[] {
                   EXPECT_EQ(at(12, 8, 12), "IT1         ");
                   EXPECT_EQ(at(12, 22, 8), "Item IT1");
                   EXPECT_EQ(at(12, 64, 9), "    20.00");
                   EXPECT_EQ(at(13, 64, 9), "     5.50");
                   EXPECT_EQ(at(19, 64, 9), "    25.50");
                   EXPECT_EQ(at(20, 26, 5), " 8.25");
                   EXPECT_EQ(at(20, 64, 9), "     2.10");
                   EXPECT_EQ(at(21, 64, 9), "     4.00");
                   EXPECT_EQ(at(22, 63, 10), "     31.60");
                 },
                 ESC});
  ASSERT_TRUE(read_order("N", 3));
  EXPECT_EQ(files::PURORD.snapshot(), stored);
}

TEST_F(PurchaseOrders, AnyQuantityMayBeOrderedAndNoStockMoves) {
  item("IT1", 0);
  order(3, "N");
  ASSERT_TRUE(read_order("N", 3));
  REQUEST = REQ_CHANGE;
  // The item has no stock, yet 50 are accepted. Stock must still be 0 afterwards, because ordering
  // is not receiving.
  run(POITMTBL, {"IT1", ENTER, "50", ENTER, "3", ENTER, ESC});
  EXPECT_EQ(order_lines(3), 1);
  EXPECT_EQ(stock("IT1"), 0);
}

TEST_F(PurchaseOrders, F2PrintsTheHighlightedOrderAndAltPTogglesPrintToScreen) {
  order(1, "N");
  order(2, "N");
  std::vector<int> printed;
  // The hook holds a reference to the local vector, so it has to be removed before the test
  // returns.
  set_print_hook(PrintHook::PURCHASE_ORDER, [&] { printed.push_back(PRO.PONO); });
  PRINTTOSCREEN = "Y";
  // DOWN moves from order 1 to order 2, so the hook must see 2 and run once.
  run(POTBL, {DOWN, F2, ALT_P, [] {
                EXPECT_EQ(PRINTTOSCREEN.str(), "N");
                EXPECT_EQ(REPORTDEVICE.trimmed(), "LPT1");
                EXPECT_EQ(at(24, 52, 3), "OFF");
              },
              ESC});
  set_print_hook(PrintHook::PURCHASE_ORDER, nullptr);
  EXPECT_EQ(printed, std::vector<int>{2});
}

// Expected outcome of one deletion: the order removed, the one that must survive, and the counter
// value left behind.
struct DeleteCase {
  int deleted, kept;
  int32_t counter_after;
};

class DeletingOrders : public PurchaseOrders, public ::testing::WithParamInterface<DeleteCase> {};

TEST_P(DeletingOrders, TakeTheirLinesAndGiveTheLatestNumberBack) {
  const DeleteCase c = GetParam();
  item("IT1");
  for (int no : {10, 12}) {
    order(no, "N");
    order_line(no, "IT1", 1, 1.00);
    order_line(no, "IT1", 2, 1.00);
  }
  ASSERT_TRUE(store_counter(Counter::PONO, 12));
  // The highlight starts on order 10, the lower number, so reaching 12 takes one DOWN.
  if (c.deleted == 12)
    run(POTBL, {DOWN, DEL, [] { EXPECT_TRUE(on_screen("Press Enter to Delete")); }, ENTER, ESC});
  else
    run(POTBL, {DEL, ENTER, ESC});
  EXPECT_FALSE(read_order("N", c.deleted));
  EXPECT_TRUE(read_order("N", c.kept));
  EXPECT_EQ(order_lines(c.deleted), 0);
  EXPECT_EQ(order_lines(c.kept), 2);
  EXPECT_EQ(counter(Counter::PONO), c.counter_after);
}

// Deleting 12, the latest number, moves the counter back by one to 11, not to 10, the highest
// order left. Deleting 10 leaves the counter at 12, since that number is still in use.
INSTANTIATE_TEST_SUITE_P(Cases, DeletingOrders,
                         ::testing::Values(DeleteCase{12, 10, 11}, DeleteCase{10, 12, 12}));

TEST_F(PurchaseOrders, TheLocatorFindsTheFirstCompletedOrder) {
  order(1, "N");
  order(2, "N");
  order(3, "Y");
  order(4, "Y");
  // Open orders sort before completed ones, so "Y" jumps past 1 and 2 to order 3. The lower-case
  // "y" must find the same place after BACKSPACE has emptied the locator.
  run(POTBL, {"Y", [] { EXPECT_EQ(at(8, 62, 1), "Y"); }, BACKSPACE, [] { EXPECT_EQ(at(8, 62, 1), " "); }, "y",
              ENTER, [] {
                EXPECT_TRUE(on_screen("Record will be Changed"));
                EXPECT_EQ(PRO.PONO, 3);
              },
              CTRL_ESC, ESC});
}

}  // namespace
