// Invoice, sales order and quotation operations that change several data files, each run by a
// station driven with keys through its forms and killed at every commit point from the key that
// starts the operation (support/kill_points.h): whole or not at all, the books in order.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "files/records.h"
#include "sales/invoices.h"
#include "sales/quotations.h"
#include "sales/sales_orders.h"
#include "screen/keys.h"
#include "screen/memory_backend.h"
#include "shell/globals.h"
#include "support/kill_points.h"
#include "support/shop_seed.h"

using namespace tillmora;
using namespace tillmora::testing;

namespace {

// ---------------------------------------------------------------------------------------------
// The shop every operation starts from, written straight into the files and consistent in itself.

void seed_shop() {
  ASSERT_EQ(files::PRMMST.get(1), 0);
  PRM.INVNO = 2;
  PRM.RECDNO = 1;
  PRM.SONO = 7;
  PRM.QUONO = 10;
  ASSERT_EQ(files::PRMMST.put(), 0);
  add_salesperson();
  add_tax_code("01", 8.25);
  add_customer();
  // Invoice 2, the latest, sold 2 of IT1 and the unit A3 of S1 and has one receipt of 5.00.
  add_stocked_item("IT1", 8, 10, "N", 10.00);
  add_stocked_item("IT2", 50, 50, "N", 20.00);
  add_stocked_item("S1", 2, 3, "Y", 100.00);
  add_unit("S1", "A1");
  add_unit("S1", "A2");
  const auto of_jo = [] {
    INV.DATE = 46000;
    INV.SALEPERSON = "JS";
    INV.TAXCD = "01";
  };
  add_invoice(1, 0, 0, 0, of_jo);
  add_invoice(2, 129.90, 5.00, 0, of_jo);
  add_invoice_line(2, "IT1", 2, 10.00);
  add_invoice_line(2, "S1", 1, 100.00, "A3");
  add_receipt(1, 2, 5.00, [] { REC.CHK_CASH = "C"; });
  // The open sales order 7 and the quotation 10, two lines each.
  add_sales_order(7);
  add_line(files::SLOITM, SOI.SONO, SOI.ITMCDGRP, SOI.QTY, SOI.RATE, 7, "IT1", 2, 10.00);
  add_line(files::SLOITM, SOI.SONO, SOI.ITMCDGRP, SOI.QTY, SOI.RATE, 7, "IT2", 1, 20.00);
  CLEAR(QUO);
  QUO.QUONO = 10;
  QUO.CSTCD = "C1";
  QUO.SALEPERSON = "JS";
  QUO.TAXCD = "01";
  QUO.COMPLETED = "N";
  QUO.PRIORITY = "1";
  ASSERT_EQ(files::QUOTOUT.add(), 0);
  add_line(files::QOITM, QOI.QUONO, QOI.ITMCDGRP, QOI.QTY, QOI.RATE, 10, "IT1", 1, 10.00);
  add_line(files::QOITM, QOI.QUONO, QOI.ITMCDGRP, QOI.QTY, QOI.RATE, 10, "IT2", 3, 20.00);
}

// ---------------------------------------------------------------------------------------------
// The operations. Each runs in the station: it types what the operator types up to the key that
// starts the operation, calls `arm` there (commit points count from then on), types the rest and
// runs the procedure; 0 when the procedure completed with the whole script typed.

bool read_invoice(int no) {
  INV.INVNO = no;
  return files::INVOICE.get(INV_NOKEY) == 0;
}

// The line of invoice `no` with `item`, read into the INI buffer.
bool read_invoice_line(int no, const char* item) {
  INI.INVNO = no;
  files::INVITM.set(INI_INVNOKEY, INI_INVNOKEY);
  while (files::INVITM.next() == 0 && INI.INVNO == no)
    if (INI.ITMCDGRP.trimmed() == item) return true;
  return false;
}

// Runs `procedure` with `request` on the keys scripted so far; 0 when it completed its write.
int completed(void (*procedure)(), int request) {
  REQUEST = request;
  try {
    procedure();
  } catch (const screen::ScriptExhausted&) {
    return 12;
  }
  if (screen::keys_left() != 0) return 14;
  return REQUEST == 0 ? 0 : 13;
}

// The keys of a new invoice's header (number and date as proposed, no sales order, salesperson
// JS, tax 01, deposit `deposit`, customer C1) and of one line of 3 of IT1.
void type_new_invoice_with_a_line(const char* deposit) {
  screen::script({ENTER, ENTER, ENTER, ENTER, "JS", ENTER, ENTER, ENTER, "01", ENTER, deposit, ENTER, "C1", ENTER,
                  ENTER, ENTER});
  screen::script({"IT1", ENTER, "3", ENTER, ENTER, ENTER, ENTER});
}

struct Operation {
  const char* name;
  std::function<int(const Arm&)> run;
};

const Operation kOperations[] = {
    {"InvoiceLineAddedWithItsSerialNumber",
     [](const Arm& arm) {
       if (!read_invoice(1)) return 11;
       CLEAR(INI);
       screen::script({"S1", ENTER, ENTER, ENTER, "A1", ENTER});
       screen::push_action(arm);
       screen::script({ENTER});
       return completed(INVITMFRM, REQ_ADD);
     }},
    {"InvoiceLineChanged",
     [](const Arm& arm) {
       if (!read_invoice(2) || !read_invoice_line(2, "IT1")) return 11;
       screen::type("5");
       screen::push_action(arm);
       screen::script({CTRL_ENTER});
       return completed(INVITMFRM, REQ_CHANGE);
     }},
    {"InvoiceLineOfASerialisedUnitDeleted",
     [](const Arm& arm) {
       if (!read_invoice(2) || !read_invoice_line(2, "S1")) return 11;
       screen::push_action(arm);
       screen::script({ENTER});
       return completed(INVITMFRM, REQ_DELETE);
     }},
    {"CashSaleWithItsPaymentAndDepositReceipts",
     [](const Arm& arm) {
       CLEAR(INV);
       type_new_invoice_with_a_line("5");
       screen::script({ESC, "C", ENTER});  // the payment window: cash, on to the amount
       screen::push_action(arm);
       screen::script({ENTER});
       return completed(INVFRM, REQ_ADD);
     }},
    {"InvoiceTakingOverASalesOrder",
     [](const Arm& arm) {
       CLEAR(INV);
       screen::script({ENTER, ENTER, "7", ENTER});
       screen::push_action(arm);
       screen::script({CTRL_ENTER, ESC, ESC});  // saved; the lines shown; no payment
       return completed(INVFRM, REQ_ADD);
     }},
    {"NewInvoiceAbandonedWithItsLines",
     [](const Arm& arm) {
       CLEAR(INV);
       type_new_invoice_with_a_line("");
       screen::push_action(arm);
       screen::script({CTRL_ESC});  // leaves the lines without payment: the invoice is abandoned
       return completed(INVFRM, REQ_ADD);
     }},
    {"LatestInvoiceDeleted",
     [](const Arm& arm) {
       if (!read_invoice(2)) return 11;
       screen::push_action(arm);
       screen::script({ENTER});
       return completed(INVFRM, REQ_DELETE);
     }},
    {"SalesOrderTakingOverAQuotation",
     [](const Arm& arm) {
       CLEAR(SLO);
       screen::script({ENTER, ENTER, "10", ENTER});
       screen::push_action(arm);
       screen::script({CTRL_ENTER, ESC});  // saved; the lines shown
       return completed(SOFRM, REQ_ADD);
     }},
    {"QuotationDeletedWithItsLines",
     [](const Arm& arm) {
       QUO.QUONO = 10;
       if (files::QUOTOUT.get(QUO_NOKEY) != 0) return 11;
       screen::push_action(arm);
       screen::script({ENTER});
       return completed(QOFRM, REQ_DELETE);
     }},
};

class KilledMidway : public KillPointsTest, public ::testing::WithParamInterface<Operation> {
 protected:
  void seed() override { ASSERT_NO_FATAL_FAILURE(seed_shop()); }
};

TEST_P(KilledMidway, LeavesTheOperationWholeOrNotAtAllAndTheBooksInOrder) {
  expect_whole_or_nothing(GetParam().run);
}

INSTANTIATE_TEST_SUITE_P(Operations, KilledMidway, ::testing::ValuesIn(kOperations),
                         [](const ::testing::TestParamInfo<Operation>& i) { return std::string(i.param.name); });

}  // namespace
