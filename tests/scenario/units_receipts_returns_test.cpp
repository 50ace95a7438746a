// Receipts, sales returns, RMAs and work orders killed at every commit point: each operation runs
// in a station (a child process) driven by keys, and the station is killed (SIGKILL) at the n-th
// commit point of the keyed-file layer, for n = 1, 2, ... until the operation completes. After
// each kill a new station opens the files cleanly, the books check finds nothing, and the data
// are exactly as another station saw them at some moment of an uninterrupted run: before the
// operation, after it, or after one of the steps it commits on its own (as many as the table
// says: one for an operation that is one unit of work).
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "files/dates.h"
#include "files/records.h"
#include "masters/doc_numbers.h"
#include "sales/receipts.h"
#include "sales/returns.h"
#include "sales/rmas.h"
#include "sales/work_orders.h"
#include "screen/keys.h"
#include "screen/memory_backend.h"
#include "shell/globals.h"
#include "support/kill_points.h"
#include "support/shop_seed.h"

using namespace tillmora;
using namespace tillmora::testing;

namespace {

// ---------------------------------------------------------------------------------------------
// The shop before an operation (files open, the company record there, counters at 0).

// An item at 50.00 whose opening stock is `opening` and whose quantity on hand is what the
// documents of the seed left: `on_hand`.
void add_item(const std::string& code, int opening, int on_hand, bool serialised = false) {
  add_stocked_item(code, on_hand, opening, serialised ? "Y" : "N", 50.00);
}

// An invoice of today with 5 % tax, the latest number.
void add_invoice(int no, double amount, double paid = 0, double returned = 0) {
  tillmora::testing::add_invoice(no, amount, paid, returned, [] {
    INV.DATE = today();
    INV.TAXCD = "05";
  });
  ASSERT_TRUE(store_counter(Counter::INVNO, no));
}

void add_invoice_line(int no, const std::string& item, double qty, const std::string& serial = "") {
  tillmora::testing::add_invoice_line(no, item, qty, 50.00, serial);
}

// A check of today, the latest receipt number.
void add_receipt(int no, int invoice, double amount) {
  tillmora::testing::add_receipt(no, invoice, amount, [] {
    REC.DT = today();
    REC.CHK_CASH = "K";
    REC.CHQNO = "77";
  });
  ASSERT_TRUE(store_counter(Counter::RECDNO, no));
}

// Invoice 1 for 100.00 and invoice 2 for 80.00, nothing paid yet.
void unpaid_invoices() {
  add_customer();
  add_invoice(1, 100.00);
  add_invoice(2, 80.00);
}

// Invoice 1 with a receipt of 40.00.
void a_receipt() {
  add_customer();
  add_invoice(1, 100.00, 40.00);
  add_receipt(1, 1, 40.00);
}

// Invoice 1 sold 2 of IT1 and the unit S-1 of SR1 (5 % tax); invoice 2 has no lines yet.
void sold_goods() {
  add_customer();
  add_tax_code("05", 5.0);
  add_item("IT1", 12, 10);
  add_item("SR1", 1, 0, true);
  add_invoice(1, 157.50);
  add_invoice_line(1, "IT1", 2);
  add_invoice_line(1, "SR1", 1, "S-1");
  add_invoice(2, 0);
}

void add_return(int no, int invoice, double amount) {
  CLEAR(SRE);
  SRE.SRNO = no;
  SRE.DT = today();
  SRE.INVNO = invoice;
  SRE.CSTCD = "C1";
  SRE.TAXCD = "05";
  SRE.SREAMT = amount;
  ASSERT_EQ(files::SRETURN.add(), 0);
  ASSERT_TRUE(store_counter(Counter::SRNO, no));
}

// Return 1 against invoice 2, still without lines.
void an_empty_return() {
  sold_goods();
  add_return(1, 2, 0);
}

// Invoice 1 returned whole: its goods are back in stock and its amount credited.
void a_whole_return() {
  sold_goods();
  add_return(1, 1, 157.50);
  add_line(files::SRETITM, SLI.SRNO, SLI.ITMCDGRP, SLI.QTY, SLI.RATE, 1, "IT1", 2, 50.00);
  add_line(files::SRETITM, SLI.SRNO, SLI.ITMCDGRP, SLI.QTY, SLI.RATE, 1, "SR1", 1, 50.00, [] { SLI.SERIALNO = "S-1"; });
  ITM.CDGRP = "IT1";
  ASSERT_EQ(files::ITMMST.get(ITM_KEY), 0);
  ITM.QTYBAL = 12;
  ASSERT_EQ(files::ITMMST.put(), 0);
  ITM.CDGRP = "SR1";
  ASSERT_EQ(files::ITMMST.get(ITM_KEY), 0);
  ITM.QTYBAL = 1;
  ASSERT_EQ(files::ITMMST.put(), 0);
  add_unit("SR1", "S-1");
  INV.INVNO = 1;
  ASSERT_EQ(files::INVOICE.get(INV_NOKEY), 0);
  INV.AMTRET = 157.50;
  ASSERT_EQ(files::INVOICE.put(), 0);
}

// RMA A100 for vendor V1; the unit U-1 of SR2 in stock.
void an_rma() {
  add_customer();
  add_vendor("V1", "Repair Vendor Inc");
  add_item("SR2", 1, 1, true);
  add_unit("SR2", "U-1");
  add_rma();
  ASSERT_TRUE(store_counter(Counter::RMANO, 1));
}

// The unit U-1 of SR2 is away under RMA A100.
void a_unit_away() {
  an_rma();
  CLEAR(RMI);
  RMI.RMANO = "A100";
  RMI.ITMCDGRP = "SR2";
  RMI.SERIALNO = "U-1";
  RMI.QTY = 1;
  ASSERT_EQ(files::RMAITM.add(), 0);
  ITM.CDGRP = "SR2";
  ASSERT_EQ(files::ITMMST.get(ITM_KEY), 0);
  ITM.QTYBAL = 0;
  ASSERT_EQ(files::ITMMST.put(), 0);
  SRL.ITMCDGRP = "SR2";
  SRL.SERIALNO = "U-1";
  ASSERT_EQ(files::SRLMST.get(SRL_KEY1), 0);
  ASSERT_EQ(files::SRLMST.erase(), 0);
}

// Work order 1 with two parts.
void a_work_order() {
  add_customer();
  add_item("IT1", 10, 10);
  CLEAR(WOR);
  WOR.WONO = 1;
  WOR.DT = today();
  WOR.CSTCD = "C1";
  WOR.COMPLETED = "N";
  WOR.PRIORITY = "1";
  ASSERT_EQ(files::WORKORD.add(), 0);
  for (double qty : {1.0, 2.0}) {
    CLEAR(WOI);
    WOI.WONO = 1;
    WOI.ITMCDGRP = "IT1";
    WOI.QTY = qty;
    ASSERT_EQ(files::WOITM.add(), 0);
  }
  ASSERT_TRUE(store_counter(Counter::WONO, 1));
}

// ---------------------------------------------------------------------------------------------
// The operations, station side: the procedure with its keys. 0 when it completed; 12 when it
// wanted more keys than the script has, 13 when keys were left over.

int drive(void (*procedure)(), std::initializer_list<screen::Step> keys) {
  screen::clear_script();
  screen::script(keys);
  try {
    procedure();
  } catch (const screen::ScriptExhausted&) {
    return 12;
  }
  return screen::keys_left() == 0 ? 0 : 13;
}

int new_receipt(std::initializer_list<screen::Step> keys) {
  CLEAR(REC);
  REQUEST = REQ_ADD;
  return drive(RECFRM, keys);
}

// The line table of the header at record 1 (a return or an RMA), as its form opens it.
int lines_of(KeyedFile& headers, void (*table)(), std::initializer_list<screen::Step> keys) {
  if (headers.get(1) != 0) return 11;
  REQUEST = REQ_CHANGE;
  return drive(table, keys);
}

const std::string& today_typed() {
  static const std::string t = format_mmddyy(today());
  return t;
}

struct Operation {
  const char* name;
  void (*seed)();
  int (*run)();
  int steps;  // the commits another station sees the operation make
};
void PrintTo(const Operation& op, std::ostream* os) { *os << op.name; }

const Operation kOperations[] = {
    {"ReceiptCreditsItsInvoice", unpaid_invoices,
     [] { return new_receipt({ENTER, "40", ENTER, ENTER, "C", ENTER, "C1", ENTER, "1", ENTER, ENTER}); }, 1},
    // The rest of the payment goes to invoice 2 through the overpayment window: a unit a receipt.
    {"PaymentOverTwoInvoices", unpaid_invoices,
     [] {
       return new_receipt(
           {ENTER, "150", ENTER, ENTER, "K", ENTER, "77", ENTER, "C1", ENTER, "1", ENTER, ENTER, "2", ENTER, ENTER});
     },
     2},
    {"ReceiptChangeMovesItsInvoice", a_receipt,
     [] { return drive(RECTBL, {ENTER, ENTER, ENTER, ENTER, ENTER, ENTER, ENTER, ENTER, "60", ENTER, ESC}); }, 1},
    // The only receipt goes: the table opens the form to add, which is left.
    {"ReceiptDeleteLowersItsInvoice", a_receipt, [] { return drive(RECTBL, {DEL, ENTER, CTRL_ESC}); }, 1},
    // The header with its number; then the invoice's lines copied with the goods and the unit
    // they bring back, the return's amount and the invoice's credit.
    {"ReturnStartedAgainstAnInvoice", sold_goods,
     [] { return drive(SLSRTNTBL, {ENTER, ENTER, "1", ENTER, ENTER, ENTER, ENTER, ENTER, ESC, ESC}); }, 2},
    // The line with its stock and serial record, the return's amount and the invoice's credit.
    {"ReturnLineOfASerialisedUnit", an_empty_return,
     [] {
       return lines_of(files::SRETURN, SLSRTNITMTBL, {"SR1", ENTER, "S-9", ENTER, ENTER, ENTER, ESC});
     },
     1},
    {"ReturnDeletedWithItsLines", a_whole_return, [] { return drive(SLSRTNTBL, {DEL, ENTER, CTRL_ESC}); }, 1},
    {"RmaUnitSent", an_rma,
     [] { return lines_of(files::RMA, RMAITMTBL, {"SR2", ENTER, "U-1", ENTER, ENTER, ESC}); }, 1},
    {"RmaUnitReceivedBack", a_unit_away,
     [] {
       return lines_of(files::RMA, RMAITMTBL, {ENTER, today_typed().c_str(), ENTER, "y", ENTER, ESC});
     },
     1},
    // The last item goes: the item form opens to add, which is left, and the table closes.
    {"RmaUnitDeletedWhileAway", a_unit_away,
     [] { return lines_of(files::RMA, RMAITMTBL, {DEL, ENTER, ESC}); }, 1},
    {"WorkOrderDeletedWithItsParts", a_work_order, [] { return drive(WOITM, {DEL, ENTER, CTRL_ESC}); }, 1},
};

class KilledOperations : public KillPointsTest, public ::testing::WithParamInterface<Operation> {
 protected:
  void seed() override { ASSERT_NO_FATAL_FAILURE(GetParam().seed()); }
};

TEST_P(KilledOperations, LeaveTheBooksWholeAtEveryCommitPoint) {
  expect_every_kill_leaves_a_seen_state(from_the_start(GetParam().run), GetParam().steps);
}

INSTANTIATE_TEST_SUITE_P(Units, KilledOperations, ::testing::ValuesIn(kOperations),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
