// Documents written as the forms write them, each in one unit of work, for the backup
// program's tests: an invoice paid by its receipt and a purchase, with their stock moves and
// numbers; and the taking back of one invoice line. The shop has C1, V1, IT1 and IT2.
#pragma once
#include "files/records.h"
#include "files/unit.h"
#include "masters/stock.h"

namespace tillmora::testing {

inline constexpr double kSaleQty = 2, kSaleRate = 10.00, kBuyQty = 3, kBuyRate = 5.00;

// The next number of a counter of the company record, written back inside the open unit.
inline int32_t next_number(Long& counter) {
  files::PRMMST.hold();
  if (files::PRMMST.get(1) != 0) return 0;
  counter = counter + 1;
  return files::PRMMST.put() == 0 ? static_cast<int32_t>(counter) : 0;
}

// An invoice of two lines of IT1, paid in full by its receipt: one unit of work, as the invoice
// form and its payment window write it.
inline bool sell() {
  files::Unit unit{files::INVOICE, files::INVITM, files::ITMMST, files::SRLMST, files::RECD, files::PRMMST};
  const int32_t no = next_number(PRM.INVNO), rec = next_number(PRM.RECDNO);
  if (no == 0 || rec == 0) return false;
  for (int i = 0; i < 2; ++i) {
    CLEAR(INI);
    INI.INVNO = no;
    INI.ITMCDGRP = "IT1";
    INI.QTY = kSaleQty;
    INI.RATE = kSaleRate;
    const stock::Movement m = stock::move({.op = stock::Op::INVOICE_LINE_ADDED, .line = stock::line(INI.ITMCDGRP, kSaleQty)},
                                          [] { return files::INVITM.add(); });
    if (!m.ok()) return false;
  }
  CLEAR(INV);
  INV.INVNO = no;
  INV.CSTCD = "C1";
  INV.INVAMT = 2 * kSaleQty * kSaleRate;
  INV.AMTPAID = 2 * kSaleQty * kSaleRate;
  if (files::INVOICE.add() != 0) return false;
  CLEAR(REC);
  REC.RECDNO = rec;
  REC.INVNO = no;
  REC.CSTCD = "C1";
  REC.CHQAMT = 2 * kSaleQty * kSaleRate;
  REC.AMTRECD = 2 * kSaleQty * kSaleRate;
  return files::RECD.add() == 0 && unit.commit() == 0;
}

// A purchase of two lines of IT2 bringing stock in, in one unit of work.
inline bool buy() {
  files::Unit unit{files::PURCHASE, files::PURITM, files::ITMMST, files::SRLMST, files::PRMMST};
  const int32_t no = next_number(PRM.PURNO);
  if (no == 0) return false;
  for (int i = 0; i < 2; ++i) {
    CLEAR(PRI);
    PRI.PURNO = no;
    PRI.ITMCDGRP = "IT2";
    PRI.QTY = kBuyQty;
    PRI.RATE = kBuyRate;
    const stock::Movement m = stock::move(
        {.op = stock::Op::PURCHASE_LINE_ADDED, .line = stock::line(PRI.ITMCDGRP, kBuyQty), .cost = kBuyRate},
        [] { return files::PURITM.add(); });
    if (!m.ok()) return false;
  }
  CLEAR(PUR);
  PUR.PURNO = no;
  PUR.VNDCD = "V1";
  PUR.PURAMT = 2 * kBuyQty * kBuyRate;
  return files::PURCHASE.add() == 0 && unit.commit() == 0;
}

// The line `line` (1 for the first) of invoice `no` deleted, its stock back, as the invoice form
// deletes a line.
inline bool delete_invoice_line(int32_t no, int line) {
  files::Unit unit{files::INVITM, files::ITMMST, files::SRLMST};
  CLEAR(INI);
  INI.INVNO = no;
  files::INVITM.set(INI_INVNOKEY, INI_INVNOKEY);
  for (int i = 0; i < line; ++i)
    if (files::INVITM.next() != 0 || INI.INVNO != no) return false;
  const int32_t at = files::INVITM.pointer();
  files::INVITM.hold();
  if (files::INVITM.get(at) != 0) return false;
  const stock::Movement m = stock::move({.op = stock::Op::INVOICE_LINE_DELETED, .line = stock::line(INI.ITMCDGRP, INI.QTY)},
                                        [] { return files::INVITM.erase(); });
  return m.ok() && unit.commit() == 0;
}

}  // namespace tillmora::testing
