// The purchasing screens on the memory screen: a company record, a tax code, two vendors and a
// few items, with helpers that write documents straight into their files and read them back.
#pragma once
#include <string>
#include <vector>

#include "files/dates.h"
#include "masters/doc_numbers.h"
#include "masters_fixture.h"
#include "support/item_records.h"

namespace tillmora::testing {

class PurchasingTest : public ProcedureTest {
 protected:
  void SetUp() override {
    ProcedureTest::SetUp();
    open_company();
    CLEAR(TAX);
    TAX.CD = "01";
    TAX.COUNTYNM = "County";
    TAX.TAXRATE = 7.5;
    ASSERT_EQ(files::TAXMST.add(), 0);
    vendor("V1", "Vendor One Co");
    vendor("V2", "Vendor Two Co");
  }
  static void vendor(const std::string& cd, const std::string& company) {
    CLEAR(VND);
    VND.CD = cd;
    VND.NAME = "Contact";
    VND.CONM = company;
    VND.WRKPHONE = "555-0100";
    ASSERT_EQ(files::VNDMST.add(), 0);
  }
  static void item(const std::string& cd, int stock = 0, double avg = 0, bool serial = false) {
    CLEAR(ITM);
    ITM.CDGRP = cd;
    ITM.DESC1 = "Item " + cd;
    ITM.QTYBAL = stock;
    ITM.AVGCOST = avg;
    ITM.SERIAL = serial ? "Y" : "N";
    ASSERT_EQ(files::ITMMST.add(), 0);
  }
  static ITMRecord item_on_file(const std::string& cd) {
    ITM.CDGRP = cd;
    EXPECT_EQ(files::ITMMST.get(ITM_KEY), 0) << cd;
    return ITM;
  }
  // A purchase order of vendor V1 with tax 01, written straight into the file.
  static void order(int no, const char* completed, double shipping = 0) {
    CLEAR(PRO);
    PRO.PONO = no;
    PRO.COMPLETED = completed;
    PRO.PRIORITY = "1";
    PRO.VNDCD = "V1";
    PRO.TAXCD = "01";
    PRO.SHIPHAND = shipping;
    PRO.DT = day_number(2024, 2, 1);
    ASSERT_EQ(files::PURORD.add(), 0);
  }
  static void order_line(int no, const std::string& item, double qty, double rate) {
    CLEAR(POI);
    POI.PONO = no;
    POI.ITMCDGRP = item;
    POI.QTY = qty;
    POI.RATE = rate;
    ASSERT_EQ(files::POITM.add(), 0);
  }
  static bool read_order(const char* completed, int no) {
    PRO.COMPLETED = completed;
    PRO.PONO = no;
    return files::PURORD.get(PRO_KEY) == 0;
  }
  // A purchase header written straight into the file; its record is left in the PUR buffer.
  static void purchase(int no, const std::string& vnd, double amount = 0, double paid = 0) {
    CLEAR(PUR);
    PUR.PURNO = no;
    PUR.VNDCD = vnd;
    PUR.TAXCD = "01";
    PUR.DT = day_number(2024, 3, 1);
    PUR.VNDPURNO = "BILL-" + std::to_string(no);
    PUR.PURAMT = amount;
    PUR.AMTPAID = paid;
    ASSERT_EQ(files::PURCHASE.add(), 0);
  }
  static bool read_purchase(int no) {
    PUR.PURNO = no;
    return files::PURCHASE.get(PUR_KEY) == 0;
  }
  static std::vector<PRIRecord> lines_of(int purno) {
    return all(files::PURITM, PRI_KEY, PRI, [purno] { return PRI.PURNO == purno; });
  }
  static std::vector<PAYRecord> payments() { return all(files::PAYMENT, PAY_KEY, PAY); }
};

}  // namespace tillmora::testing
