// The stock and serial rules of the documents: what each operation does to the item and its
// units, what it refuses, and that a failed line write takes the movement back.
#include "masters/stock.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "files/records.h"
#include "files/unit.h"
#include "screen/backend.h"
#include "screen/memory_backend.h"
#include "shell/globals.h"
#include "support/item_records.h"
#include "support/temp_dir.h"

using namespace tillmora;
using stock::Movement;
using stock::Op;
using stock::Outcome;
using tillmora::testing::add_item;
using tillmora::testing::add_unit;
using tillmora::testing::units_on_file;

namespace {

// Each test runs on newly created item, serial and customer files opened shared on the memory
// screen backend. A test puts items and units on file, sends a request through stock::move, and
// then compares the outcome and message with what the files hold. The records live in global
// buffers such as ITM, which the code under test uses too, so the helpers here must leave them as
// they found them. CSTMST plays no part in stock; it stands in as the file a document line is
// written to.
class Stock : public ::testing::Test {
 protected:
  // As a member it is constructed before SetUp and destroyed after TearDown, so the files are
  // closed before it goes.
  tillmora::testing::TempDir dir;
  void SetUp() override {
    screen::use_memory_backend();
    reset_globals();
    // A fatal failure here keeps the test body from running, so no test works on a file that did
    // not open.
    for (KeyedFile* f : {&files::ITMMST, &files::SRLMST, &files::CSTMST}) {
      ASSERT_EQ(f->create(), 0);
      ASSERT_EQ(f->share(), 0);
    }
  }
  void TearDown() override {
    for (KeyedFile* f : {&files::ITMMST, &files::SRLMST, &files::CSTMST}) f->close();
  }
  // Reads the item through the shared ITM buffer and puts the buffer's former contents back, so
  // that checking a balance cannot disturb what a later step expects to find there. An unknown
  // code fails the test but does not stop it.
  static ITMRecord item(const std::string& code) {
    const std::string keep = files::ITMMST.snapshot();
    CLEAR(ITM);
    ITM.CDGRP = code;
    EXPECT_EQ(files::ITMMST.get(ITM_KEY), 0) << code;
    // The copy must be taken before restore, which overwrites ITM.
    const ITMRecord r = ITM;
    files::ITMMST.restore(keep);
    return r;
  }
  static int32_t stock_of(const std::string& code) { return item(code).QTYBAL; }
  // Fills only the operation and the line; date, cost and the line as it was before keep their
  // defaults, and tests that need them set them separately.
  static stock::Request request(Op op, const std::string& code, double qty, const std::string& serial = "") {
    return {.op = op, .line = {code, qty, serial}};
  }
};

// ---- quantities -----------------------------------------------------------------------------

struct QuantityCase {
  Op op;
  double qty;
  double old_qty;  // the *_CHANGED operations
  int moved;       // by how much ITM:QTYBAL moves
};

class Quantities : public Stock, public ::testing::WithParamInterface<QuantityCase> {};

// Runs each case twice from a balance of 10: first in a unit that is left without commit, then on
// its own. With 2.5 sold the unit sees 8, the balance is 10 again when the unit ends, and the
// second run leaves 8 for good.
TEST_P(Quantities, TheWholePartOfTheQuantityMovesAndAUnitLeftUncommittedTakesItBack) {
  const QuantityCase& c = GetParam();
  add_item("A100", 10);
  stock::Request r = request(c.op, "A100", c.qty);
  // The item code is the same before and after, so a changed line moves only the difference; a
  // change of item has its own test below.
  r.before = {"A100", c.old_qty, ""};
  {
    files::Unit unit{files::ITMMST, files::SRLMST};
    Movement m = stock::move(r);
    EXPECT_EQ(m.outcome(), Outcome::DONE);
    EXPECT_EQ(m.message(), "");
    // Read while the unit is still open, so this sees the unit's own uncommitted write.
    EXPECT_EQ(stock_of("A100"), 10 + c.moved);
  }
  EXPECT_EQ(stock_of("A100"), 10);
  EXPECT_TRUE(stock::move(r).ok());  // outside any unit: committed by itself
  EXPECT_EQ(stock_of("A100"), 10 + c.moved);
}

// Invoice and RMA lines take stock out, purchase and return lines bring it in, and deleting a line
// reverses it. A changed invoice line moves old less new, so 5 becoming 2 gives 3 back; a changed
// purchase line moves new less old. Fractions are cut towards zero: -2.5 invoiced moves 2, where
// rounding down would move 3, and 2.9 becoming 2.1 moves nothing.
INSTANTIATE_TEST_SUITE_P(
    EveryOperation, Quantities,
    ::testing::Values(QuantityCase{Op::INVOICE_LINE_ADDED, 2.5, 0, -2}, QuantityCase{Op::INVOICE_LINE_ADDED, -2.5, 0, 2},
                      QuantityCase{Op::INVOICE_LINE_DELETED, 2.5, 0, 2},
                      QuantityCase{Op::INVOICE_LINE_CHANGED, 2, 5, 3}, QuantityCase{Op::INVOICE_LINE_CHANGED, 5, 2, -3},
                      QuantityCase{Op::INVOICE_LINE_CHANGED, 2.1, 2.9, 0},
                      QuantityCase{Op::PURCHASE_LINE_ADDED, 2.5, 0, 2}, QuantityCase{Op::PURCHASE_LINE_ADDED, -2.5, 0, -2},
                      QuantityCase{Op::PURCHASE_LINE_CHANGED, 3, 5, -2}, QuantityCase{Op::PURCHASE_LINE_DELETED, 4, 0, -4},
                      QuantityCase{Op::PURCHASE_DELETED, 4.75, 0, -4}, QuantityCase{Op::RETURN_LINE_ADDED, 1, 0, 1},
                      QuantityCase{Op::RETURN_LINE_CHANGED, 3, 1, 2}, QuantityCase{Op::RETURN_LINE_DELETED, 2, 0, -2},
                      QuantityCase{Op::RMA_LINE_ADDED, 2, 0, -2}, QuantityCase{Op::RMA_LINE_CHANGED, 3, 2, -1},
                      QuantityCase{Op::RMA_LINE_RETURNED, 2, 0, 2}, QuantityCase{Op::RMA_LINE_DELETED, 2, 0, 2}));

TEST_F(Stock, AnInvoiceLineSetsTheLastSale) {
  add_item("A100", 10);
  ASSERT_TRUE(stock::move({.op = Op::INVOICE_LINE_ADDED, .line = {"A100", 3.5, ""}, .date = 45000}).ok());
  EXPECT_EQ(item("A100").LASTMOVEDON, 45000);
  // The quantity of the sale is cut to its whole part like the balance, so 3.5 is kept as 3.
  EXPECT_EQ(item("A100").LASTMOVEDQTY, 3);
  // Other operations leave it.
  ASSERT_TRUE(stock::move({.op = Op::RMA_LINE_ADDED, .line = {"A100", 1, ""}, .date = 46000}).ok());
  EXPECT_EQ(item("A100").LASTMOVEDON, 45000);
}

// One receipt: the balance and average cost before it, the quantity and unit cost received, and
// the balance and average expected after it.
struct CostCase {
  int stock;
  double avg;
  double qty, cost;
  int stock_after;
  double avg_after;
};
class Costs : public Stock, public ::testing::WithParamInterface<CostCase> {};

// The new average is the old stock's value plus the value received, over the two quantities
// together. The full quantity counts here although the balance takes only its whole part: 10 at
// 4.00 and 2.5 at 6.00 give 55 / 12.5 = 4.40, while the balance goes to 12.
TEST_P(Costs, AReceivedPurchaseLineAveragesItsCostIn) {
  const CostCase& c = GetParam();
  add_item("A100", c.stock, "N", c.avg);
  ASSERT_TRUE(stock::move({.op = Op::PURCHASE_LINE_ADDED, .line = {"A100", c.qty, ""}, .cost = c.cost}).ok());
  const ITMRecord i = item("A100");
  EXPECT_EQ(i.QTYBAL, c.stock_after);
  EXPECT_DOUBLE_EQ(i.AVGCOST, c.avg_after);
  // The tolerance of half a cent lets a cost of 1.333 pass when it is kept as 1.33.
  EXPECT_NEAR(i.RECNTCOST, c.cost, 0.005);
}

// In the second case -3 and 3 add up to nothing, so there is no quantity to divide by and the
// average becomes 0. The last case shows the average kept to two decimals.
INSTANTIATE_TEST_SUITE_P(Receiving, Costs,
                         ::testing::Values(CostCase{10, 4.00, 10, 5.00, 20, 4.50},
                                           CostCase{-3, 4.00, 3, 7.00, 0, 0.00},  // divisor 0
                                           CostCase{10, 4.00, 2.5, 6.00, 12, 4.40},
                                           CostCase{0, 0, 3, 1.333, 3, 1.33}));

TEST_F(Stock, WithoutACostAPurchaseLineLeavesTheCostsAndATakenBackUnitRestoresThem) {
  add_item("A100", 10, "N", 4.00);
  ASSERT_TRUE(stock::move(request(Op::PURCHASE_LINE_ADDED, "A100", 5)).ok());
  EXPECT_DOUBLE_EQ(item("A100").AVGCOST, 4.00);
  {
    files::Unit unit{files::ITMMST, files::SRLMST};
    ASSERT_TRUE(stock::move({.op = Op::PURCHASE_LINE_ADDED, .line = {"A100", 5, ""}, .cost = 10.0}).ok());
    // The first receipt already made the balance 15, so the average is (15 * 4.00 + 5 * 10.00) /
    // 20 = 5.50.
    EXPECT_DOUBLE_EQ(item("A100").AVGCOST, 5.50);
  }
  EXPECT_DOUBLE_EQ(item("A100").AVGCOST, 4.00);
  EXPECT_DOUBLE_EQ(item("A100").RECNTCOST, 0.00);
  // Only the first receipt of 5 stays; the one in the uncommitted unit is gone together with its
  // costs.
  EXPECT_EQ(stock_of("A100"), 15);
}

// ---- a missing item -------------------------------------------------------------------------

TEST_F(Stock, AMissingItemIsSkippedAndReportedWithoutTouchingAnotherItem) {
  // Two items are on file so that a movement landing on the wrong one would show in its balance.
  add_item("A100", 10);
  add_item("B200", 5);
  for (bool cleared : {false, true}) {
    // The buffer holds another item (as a failed read would leave it), or nothing at all.
    ASSERT_EQ(files::ITMMST.get(ITM_KEY), 0);
    if (cleared) CLEAR(ITM);
    const std::string before = files::ITMMST.snapshot();
    Movement m = stock::move(request(Op::INVOICE_LINE_ADDED, "ZZ99", 3));
    EXPECT_EQ(m.outcome(), Outcome::ITEM_MISSING);
    // A missing item does not block the document line, unlike a missing serial unit, for which
    // ok() is false.
    EXPECT_TRUE(m.ok());  // the line may still be written
    EXPECT_EQ(m.message(), stock::kItemMissing);
    EXPECT_EQ(files::ITMMST.snapshot(), before);
    EXPECT_EQ(stock_of("A100"), 10);
    EXPECT_EQ(stock_of("B200"), 5);
    // The count shows that no record was created for the unknown code.
    EXPECT_EQ(files::ITMMST.records(ITM_KEY), 2);
    // Sets the key that the get at the top of the next pass looks up.
    CLEAR(ITM);
    ITM.CDGRP = "B200";
  }
  stock::tell(stock::move(request(Op::INVOICE_LINE_ADDED, "ZZ99", 3)));
  EXPECT_EQ(MESSAGE.trimmed(), stock::kItemMissing);
}

// When the line before and after names different items, the change is two movements: 5 go back to
// A100 (10 to 15) and 3 leave B200 (10 to 7). If the old item is missing the second half still
// happens, taking B200 from 7 to 4, and the outcome reports the missing one.
TEST_F(Stock, AChangeThatReplacedTheItemMovesBothItems) {
  add_item("A100", 10);
  add_item("B200", 10);
  stock::Request r = request(Op::INVOICE_LINE_CHANGED, "B200", 3);
  r.before = {"A100", 5, ""};
  EXPECT_EQ(stock::move(r).outcome(), Outcome::DONE);
  EXPECT_EQ(stock_of("A100"), 15);  // the old quantity back to the old item
  EXPECT_EQ(stock_of("B200"), 7);   // the new quantity from the new one
  // The old item gone meanwhile: the new item still moves, and the operator is told.
  r.before = {"ZZ99", 5, ""};
  Movement m = stock::move(r);
  EXPECT_EQ(m.outcome(), Outcome::ITEM_MISSING);
  EXPECT_EQ(stock_of("B200"), 4);
}

// ---- serial numbers -------------------------------------------------------------------------

TEST_F(Stock, ASaleTakesOnlyTheUnitOfTheLinesItem) {
  add_item("A100", 1, "Y");
  add_item("B200", 1, "y");
  add_unit("B200", "S-1");  // another item's unit with the same serial number
  add_unit("A100", "S-1");
  // The result is a record number: B200's unit was added first, so A100's is record 2, and 0 means
  // none. Both item and serial must match, with the serial compared regardless of case.
  EXPECT_EQ(stock::find_unit("A100", "s-1"), 2);
  EXPECT_EQ(stock::find_unit("C300", "S-1"), 0);

  Movement m = stock::move(request(Op::INVOICE_LINE_ADDED, "A100", 1, "s-1"));
  EXPECT_EQ(m.outcome(), Outcome::DONE);
  EXPECT_EQ(units_on_file(), (std::vector<std::string>{"B200/S-1"}));
  EXPECT_EQ(stock_of("A100"), 0);

  // The unit is gone: selling it again (another station, or an RMA) moves nothing.
  for (Op op : {Op::INVOICE_LINE_ADDED, Op::RMA_LINE_ADDED}) {
    Movement again = stock::move(request(op, "A100", 1, "S-1"));
    EXPECT_EQ(again.outcome(), Outcome::UNIT_MISSING);
    EXPECT_FALSE(again.ok());
    EXPECT_EQ(again.message(), stock::kUnitMissing);
    // The refusal covers the quantity as well as the serial record, otherwise the balance would
    // drop to -1.
    EXPECT_EQ(stock_of("A100"), 0);
    EXPECT_EQ(units_on_file(), (std::vector<std::string>{"B200/S-1"}));
  }

  // Deleting the line puts the unit back, under its item.
  EXPECT_TRUE(stock::move(request(Op::INVOICE_LINE_DELETED, "A100", 1, "s-1")).ok());
  // The unit comes back as a new record carrying the serial as the deleted line spelled it, so S-1
  // returns as s-1.
  EXPECT_EQ(units_on_file(), (std::vector<std::string>{"B200/S-1", "A100/s-1"}));
  EXPECT_EQ(stock_of("A100"), 1);
}

struct UnitCase {
  Op op;
  std::vector<std::string> after;  // the serial records afterwards (A100 has S-1 before)
};
class Units : public Stock, public ::testing::WithParamInterface<UnitCase> {};

TEST_P(Units, EachOperationMovesTheUnitOfASerialisedItem) {
  add_item("A100", 1, "Y");
  add_unit("A100", "S-1");
  // Operations that bring a unit in get a serial that is not yet on file; the others name the unit
  // already there.
  const std::string serial = GetParam().op == Op::RETURN_LINE_ADDED || GetParam().op == Op::PURCHASE_LINE_ADDED ||
                                     GetParam().op == Op::RMA_LINE_RETURNED
                                 ? "S-2"
                                 : "S-1";
  EXPECT_TRUE(stock::move(request(GetParam().op, "A100", 1, serial)).ok());
  EXPECT_EQ(units_on_file(), GetParam().after);
}

// PURCHASE_DELETED leaves the serial record in place, although the quantity cases above show that
// it does take the quantity off. INVOICE_LINE_DELETED is covered by the sale test above.
INSTANTIATE_TEST_SUITE_P(
    EveryOperation, Units,
    ::testing::Values(UnitCase{Op::INVOICE_LINE_ADDED, {}}, UnitCase{Op::RMA_LINE_ADDED, {}},
                      UnitCase{Op::PURCHASE_LINE_DELETED, {}}, UnitCase{Op::RETURN_LINE_DELETED, {}},
                      UnitCase{Op::PURCHASE_DELETED, {"A100/S-1"}},
                      UnitCase{Op::PURCHASE_LINE_ADDED, {"A100/S-1", "A100/S-2"}},
                      UnitCase{Op::RETURN_LINE_ADDED, {"A100/S-1", "A100/S-2"}},
                      UnitCase{Op::RMA_LINE_RETURNED, {"A100/S-1", "A100/S-2"}}));

TEST_F(Stock, AnItemThatIsNotSerialisedMovesNoSerialRecords) {
  add_item("A100", 5, "N");
  add_unit("A100", "S-1");
  EXPECT_EQ(stock::move(request(Op::INVOICE_LINE_ADDED, "A100", 1, "S-1")).outcome(), Outcome::DONE);
  EXPECT_TRUE(stock::move(request(Op::RETURN_LINE_ADDED, "A100", 1, "S-9")).ok());
  EXPECT_EQ(units_on_file(), (std::vector<std::string>{"A100/S-1"}));
  // One sold and one returned cancel out, so the quantity moves even though no serial record does.
  EXPECT_EQ(stock_of("A100"), 5);
  // A line of a serialised item without a serial number (a copied return line) moves none.
  add_item("B200", 5, "Y");
  EXPECT_TRUE(stock::move(request(Op::RETURN_LINE_DELETED, "B200", 1, "")).ok());
  EXPECT_EQ(units_on_file(), (std::vector<std::string>{"A100/S-1"}));
  EXPECT_EQ(stock_of("B200"), 4);
}

// ---- the line write paired with its movement -------------------------------------------------

TEST_F(Stock, AFailedLineWriteTakesTheMovementBack) {
  add_item("A100", 3, "Y");
  add_unit("A100", "S-1");
  CLEAR(CST);
  CST.CD = "C1";
  // The buffer still holds C1 afterwards, so each later add of it is refused as a duplicate;
  // refused_write relies on this.
  ASSERT_EQ(files::CSTMST.add(), 0);
  // The write refused by the file layer (here: a duplicate key), in the caller's unit.
  const auto refused_write = [] { return files::CSTMST.add(); };
  // The unit has to name the file of the line as well as the stock files, since a write to a file
  // it does not name is refused.
  files::Unit unit{files::CSTMST, files::ITMMST, files::SRLMST};
  Movement m = stock::move({.op = Op::INVOICE_LINE_ADDED, .line = {"A100", 1, "S-1"}, .date = 45000}, refused_write);
  EXPECT_EQ(m.outcome(), Outcome::WRITE_FAILED);
  EXPECT_FALSE(m.ok());
  EXPECT_EQ(m.message(), "CREATES DUPLICATE KEY");
  // The caller's unit is still open here, so the movement was taken back by itself and not by
  // ending the unit.
  EXPECT_EQ(stock_of("A100"), 3);
  EXPECT_EQ(item("A100").LASTMOVEDON, 0);
  EXPECT_EQ(units_on_file(), (std::vector<std::string>{"A100/S-1"}));

  // A unit that is not in stock: the line is not written at all.
  bool written = false;
  Movement u = stock::move(request(Op::INVOICE_LINE_ADDED, "A100", 1, "S-7"), [&] {
    written = true;
    return 0;
  });
  EXPECT_EQ(u.outcome(), Outcome::UNIT_MISSING);
  EXPECT_FALSE(written);

  // A unit received and its line refused: the unit's record goes again.
  Movement p = stock::move(request(Op::PURCHASE_LINE_ADDED, "A100", 1, "S-2"), refused_write);
  EXPECT_EQ(p.outcome(), Outcome::WRITE_FAILED);
  EXPECT_EQ(units_on_file(), (std::vector<std::string>{"A100/S-1"}));
  EXPECT_EQ(stock_of("A100"), 3);

  // A written line keeps its movement.
  Movement ok = stock::move(request(Op::INVOICE_LINE_ADDED, "A100", 1, "S-1"), [] { return 0; });
  EXPECT_EQ(ok.outcome(), Outcome::DONE);
  EXPECT_EQ(stock_of("A100"), 2);
  EXPECT_TRUE(units_on_file().empty());
  // The refused lines before it did not spoil the unit: it still commits, and just the one good
  // sale is kept.
  ASSERT_EQ(unit.commit(), 0);
  EXPECT_EQ(stock_of("A100"), 2);
  EXPECT_TRUE(units_on_file().empty());
}

// The caller must open a unit naming the line's file before passing a line write to move. Without
// one the write fails with the message a unit gives for a file it does not name, and the stock,
// the serial record and the line all stay as they were.
TEST_F(Stock, ALineWriteOutsideAnyUnitIsRefusedAndNothingMoves) {
  add_item("A100", 3, "Y");
  add_unit("A100", "S-1");
  CLEAR(CST);
  CST.CD = "C2";
  Movement m = stock::move({.op = Op::INVOICE_LINE_ADDED, .line = {"A100", 1, "S-1"}, .date = 45000},
                           [] { return files::CSTMST.add(); });
  EXPECT_EQ(m.outcome(), Outcome::WRITE_FAILED);
  EXPECT_EQ(m.message(), "FILE NOT IN UNIT OF WORK: CSTMST.DAT");
  EXPECT_EQ(stock_of("A100"), 3);
  EXPECT_EQ(units_on_file(), (std::vector<std::string>{"A100/S-1"}));
  CST.CD = "C2";
  // The lookup must fail, which proves that the refused customer record was not stored.
  EXPECT_NE(files::CSTMST.get(CST_KEY), 0);
}

TEST_F(Stock, TheCallersBuffersAndCurrentRecordsAreKept) {
  add_item("A100", 3, "Y");
  add_item("B200", 3);
  add_unit("A100", "S-1");
  add_unit("A100", "S-2");
  // The caller stands on S-2 and on B200 while the sale below works on S-1 and A100, so a buffer
  // or position left changed by move would show.
  ASSERT_EQ(files::SRLMST.get(2), 0);  // the caller's unit
  CLEAR(ITM);
  ITM.CDGRP = "B200";
  ASSERT_EQ(files::ITMMST.get(ITM_KEY), 0);
  const std::string itm = files::ITMMST.snapshot(), srl = files::SRLMST.snapshot();
  const int32_t itm_at = files::ITMMST.pointer();
  ASSERT_TRUE(stock::move(request(Op::INVOICE_LINE_ADDED, "A100", 1, "S-1")).ok());
  EXPECT_EQ(files::ITMMST.snapshot(), itm);
  EXPECT_EQ(files::ITMMST.pointer(), itm_at);
  EXPECT_EQ(files::SRLMST.snapshot(), srl);
  EXPECT_EQ(files::SRLMST.pointer(), 2);
  // The sale must not leave an item record held, or other stations would be kept from it.
  EXPECT_EQ(files::ITMMST.held(), 0);
}

}  // namespace
