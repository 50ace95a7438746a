// Document numbers at the edge of a LONG: a counter at 2147483647 (written by another program)
// has no next number. The operator is told, and no document is numbered -2147483648.
#include <gtest/gtest.h>

#include <limits>

#include "masters/doc_numbers.h"
#include "files/unit.h"
#include "masters_fixture.h"
#include "sales/invoices.h"

using namespace tillmora;
using namespace tillmora::testing;

namespace {

constexpr int32_t kLargest = std::numeric_limits<int32_t>::max();

class NumberEdges : public ProcedureTest {
 protected:
  void SetUp() override {
    ProcedureTest::SetUp();
    open_company();
  }
  static void set_counter(Counter c, int32_t value) {
    ASSERT_EQ(files::PRMMST.get(1), 0);
    counter_field(c) = value;
    ASSERT_EQ(files::PRMMST.put(), 0);
  }
  static bool any_negative_invoice() {
    for (const INVRecord& r : all(files::INVOICE, INV_NOKEY, INV))
      if (r.INVNO < 0) return true;
    return false;
  }
};

TEST_F(NumberEdges, ANewInvoiceAtTheLastNumberIsToldAndProposesNone) {
  set_counter(Counter::INVNO, kLargest);
  run(INVTBL, {ENTER,
               [] {
                 EXPECT_TRUE(on_screen("Program Stop"));
                 EXPECT_TRUE(on_screen("NO INVOICE NUMBER LEFT AFTER 2147483647"));
               },
               ENTER,  // carry on: the form opens without a number
               [] {
                 EXPECT_TRUE(on_screen("I N V O I C E    F O R M"));
                 EXPECT_EQ(INV.INVNO, 0);
               },
               CTRL_ESC,
               [] { EXPECT_TRUE(on_screen("Records not available in the Invoice Table.")); }, ENTER});
  EXPECT_EQ(counter(Counter::INVNO), kLargest);
  EXPECT_FALSE(any_negative_invoice());
}

// A number found taken moves on to the counter + 1; at the last number it fails with the text
// instead, the counter and the documents as they were.
TEST_F(NumberEdges, ATakenNumberAtTheLastOneFailsWithTheText) {
  CLEAR(INV);
  INV.INVNO = 5;
  ASSERT_EQ(files::INVOICE.add(), 0);
  set_counter(Counter::INVNO, kLargest);
  CLEAR(INV);
  INV.INVNO = 5;
  Numbered added = Numbered::ADDED;
  {
    files::Unit unit{files::PRMMST, files::INVOICE};
    added = add_numbered(files::INVOICE, INV.INVNO, Counter::INVNO);
  }
  EXPECT_EQ(added, Numbered::FAILED);
  EXPECT_EQ(ERROR(), "NO INVOICE NUMBER LEFT AFTER 2147483647");
  EXPECT_EQ(INV.INVNO, 5);
  EXPECT_EQ(next_number(Counter::INVNO), 0);
  EXPECT_EQ(counter(Counter::INVNO), kLargest);
  EXPECT_FALSE(any_negative_invoice());
}

// The receipt the program numbers by itself (a cash sale's) meets the last number too.
TEST_F(NumberEdges, AReceiptNumberedByTheProgramStopsAtTheLastNumber) {
  set_counter(Counter::RECDNO, kLargest - 1);
  CLEAR(REC);
  REC.AMTRECD = 1;
  {
    files::Unit unit{files::PRMMST, files::RECD};
    ASSERT_EQ(add_next_numbered(files::RECD, REC.RECDNO, Counter::RECDNO), 0) << ERROR();
    ASSERT_EQ(unit.commit(), 0);
  }
  EXPECT_EQ(REC.RECDNO, kLargest);
  int rc = 0;
  {
    files::Unit unit{files::PRMMST, files::RECD};
    rc = add_next_numbered(files::RECD, REC.RECDNO, Counter::RECDNO);
  }
  EXPECT_NE(rc, 0);
  EXPECT_EQ(ERROR(), "NO RECEIPT NUMBER LEFT AFTER 2147483647");
  EXPECT_EQ(counter(Counter::RECDNO), kLargest);
  const auto r = receipts();
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(r[0].RECDNO, kLargest);
}

}  // namespace

namespace {

// A negative number written into the books by another program shows with its sign, in the table
// and in the form: -5 never reads as invoice 5.
TEST_F(NumberEdges, ANegativeInvoiceNumberShowsItsSign) {
  CLEAR(INV);
  INV.INVNO = -5;
  INV.CSTCD = "C1";
  ASSERT_EQ(files::INVOICE.add(), 0);
  run(INVTBL, {ENTER,  // in sequence of the number
               [] {
                 bool found = false;
                 for (int r = 1; r <= screen::ROWS; ++r) {
                   const std::string line = row(r);
                   if (line.find("    -5") != std::string::npos) found = true;
                   EXPECT_EQ(line.find("     5 "), std::string::npos) << line;
                 }
                 EXPECT_TRUE(found) << [] { std::string s; for (int r = 1; r <= screen::ROWS; ++r) s += row(r) + "\n"; return s; }();
               },
               CTRL_ESC});
}

}  // namespace
