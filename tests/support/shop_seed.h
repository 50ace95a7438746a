// A small shop written straight into the open data files, as the forms would have left it: the
// masters (salesperson, tax code, customer, vendor), items with the opening stock the item form
// records, and the documents the tests start from. What each test adds keeps the books agreeing.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>

#include "files/records.h"
#include "maintenance/books_check.h"
#include "masters/doc_numbers.h"
#include "support/item_records.h"

namespace tillmora::testing {

// Fills the rest of a record's buffer before it is added.
using Also = std::function<void()>;

// A new shop: every data file made (on the backend the shop's tillmora.conf names) and open,
// with the company record named `company`, its counters at 0.
inline void make_new_shop(const char* company = "Shop") {
  for (KeyedFile* f : files::all()) {
    ASSERT_EQ(f->create(), 0) << f->file_name() << ": " << ERROR();
    ASSERT_EQ(f->share(), 0) << f->file_name() << ": " << ERROR();
  }
  CLEAR(PRM);
  PRM.NAME = company;
  ASSERT_EQ(files::PRMMST.add(), 0);
}

inline void add_salesperson(const char* code = "JS", const char* name = "Jo Seller") {
  CLEAR(SLM);
  SLM.CD = code;
  SLM.NM = name;
  ASSERT_EQ(files::SLSMST.add(), 0);
}

inline void add_tax_code(const char* code, double rate, const char* county = "") {
  CLEAR(TAX);
  TAX.CD = code;
  TAX.COUNTYNM = county;
  TAX.TAXRATE = rate;
  ASSERT_EQ(files::TAXMST.add(), 0);
}

inline void add_customer(const char* code = "C1", const char* name = "First Customer") {
  CLEAR(CST);
  CST.CD = code;
  CST.NAME = name;
  ASSERT_EQ(files::CSTMST.add(), 0);
}

inline void add_vendor(const char* code = "V1", const char* name = "Vendor One Co", const char* contact = "") {
  CLEAR(VND);
  VND.CD = code;
  VND.NAME = contact;
  VND.CONM = name;
  ASSERT_EQ(files::VNDMST.add(), 0);
}

// An item with `on_hand` in stock, `opening` of it the opening stock the item form recorded (the
// rest is what the documents of the seed moved); the item stays in the ITM buffer.
inline void add_stocked_item(const std::string& code, int on_hand, int64_t opening, const char* serial = "N",
                             double rate = 0, double avg_cost = 0) {
  CLEAR(ITM);
  ITM.CDGRP = code;
  ITM.DESC1 = "Name of " + code;
  ITM.QTYBAL = on_hand;
  ITM.SERIAL = serial;
  ITM.RATE = rate;
  ITM.AVGCOST = avg_cost;
  ASSERT_EQ(files::ITMMST.add(), 0);
  if (opening != 0) {
    ASSERT_EQ(files::ITMMST.add_to_note(books::opening_stock_note(files::ITMMST.pointer()), opening), 0);
  }
}

// Invoice `no` of customer C1 for `amount`, `paid` of it received, `returned` credited by its return.
inline void add_invoice(int no, double amount, double paid = 0, double returned = 0, const Also& also = {}) {
  CLEAR(INV);
  INV.INVNO = no;
  INV.CSTCD = "C1";
  INV.INVAMT = amount;
  INV.AMTPAID = paid;
  INV.AMTRET = returned;
  if (also) also();
  ASSERT_EQ(files::INVOICE.add(), 0);
}

// A line of document `no` written through `file`'s buffer, whose fields of the document number,
// item, quantity and rate are given; `also` fills the rest before the add.
template <class Number, class Item, class Qty, class Rate>
void add_line(KeyedFile& file, Number& number, Item& item, Qty& qty, Rate& rate, int no, const std::string& code,
              double q, double r = 0, const Also& also = {}) {
  clear_record(file.layout(), file.record());
  number = no;
  item = code;
  qty = q;
  rate = r;
  if (also) also();
  ASSERT_EQ(file.add(), 0);
}

inline void add_invoice_line(int no, const std::string& item, double qty, double rate = 0,
                             const std::string& serial = "") {
  add_line(files::INVITM, INI.INVNO, INI.ITMCDGRP, INI.QTY, INI.RATE, no, item, qty, rate,
           [&serial] { INI.SERIALNO = serial; });
}

// Receipt `no` of customer C1: `amount` received for invoice `invoice` (0: a deposit's).
inline void add_receipt(int no, int invoice, double amount, const Also& also = {}) {
  CLEAR(REC);
  REC.RECDNO = no;
  REC.INVNO = invoice;
  REC.CSTCD = "C1";
  REC.CHQAMT = amount;
  REC.AMTRECD = amount;
  if (also) also();
  ASSERT_EQ(files::RECD.add(), 0);
}

// Open sales order `no` of customer C1 taken by JS with tax code 01; `also` fills the rest.
inline void add_sales_order(int no, const Also& also = {}) {
  CLEAR(SLO);
  SLO.SONO = no;
  SLO.CSTCD = "C1";
  SLO.SLMCD = "JS";
  SLO.TAXCD = "01";
  SLO.COMPLETED = "N";
  SLO.PRIORITY = "1";
  if (also) also();
  ASSERT_EQ(files::SLSORD.add(), 0);
}

// Open RMA A100 of customer C1 to vendor V1, with no items yet.
inline void add_rma() {
  CLEAR(RMA);
  RMA.RMASEQNO = 1;
  RMA.RMANO = "A100";
  RMA.VNDCD = "V1";
  RMA.CSTCD = "C1";
  RMA.COMPLETED = "N";
  RMA.PRIORITY = "1";
  ASSERT_EQ(files::RMA.add(), 0);
}

// Invoice 1 of JS with tax code 01, the latest: 8 IT1 at 10.00 and 2 at 12.50 (105.00), received
// in full by receipt 1, the latest.
inline void add_invoice_received_in_full() {
  add_invoice(1, 105.00, 105.00, 0, [] {
    INV.SALEPERSON = "JS";
    INV.TAXCD = "01";
  });
  ASSERT_TRUE(store_counter(Counter::INVNO, 1));
  add_receipt(1, 1, 105.00);
  ASSERT_TRUE(store_counter(Counter::RECDNO, 1));
  add_invoice_line(1, "IT1", 8, 10.00);
  add_invoice_line(1, "IT1", 2, 12.50);
}

inline void add_purchase_line(int no, const std::string& item, double qty, double rate = 0,
                              const std::string& serial = "") {
  add_line(files::PURITM, PRI.PURNO, PRI.ITMCDGRP, PRI.QTY, PRI.RATE, no, item, qty, rate,
           [&serial] { PRI.SERIALNO = serial; });
}

}  // namespace tillmora::testing
