// The books of the reprint tests: an invoice, its receipt and a purchase order issued, then their
// customer's and vendor's addresses, the tax rate, an item's name and the company's heading
// changed a second later; printed through the print keys as the program plugs them in.
#pragma once
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "documents/print_hooks.h"
#include "files/journal.h"
#include "masters_fixture.h"
#include "reports/destinations.h"
#include "reports/routing.h"
#include "sales/invoices.h"
#include "screen/keys.h"
#include "shell/menu_procedures.h"
#include "support/postgres_shop.h"
#include "support/shop_seed.h"

namespace tillmora::testing {
namespace fs = std::filesystem;

// Row 11 of the screen is the routing window's top border; its row 6 (screen row 16) names the
// other version's key.
constexpr int kRouteTop = 11;

class AsIssued : public ProcedureTest {
 protected:
  std::unique_ptr<PostgresShop> server;  // the shop's books when they are on the tests' server
  std::unique_ptr<StationDirectory> station;
  std::string scratch_place;

  // Where the shop keeps its books.
  virtual Backend backend() const { return Backend::SQLITE; }

  void SetUp() override {
    screen::use_memory_backend();
    reset_globals();
    if (backend() == Backend::POSTGRESQL) server = std::make_unique<PostgresShop>();
    ASSERT_NO_FATAL_FAILURE(make_new_shop("Old Shop Name"));
    menu_items();  // plugs the print keys in, as start-up does
    station = std::make_unique<StationDirectory>(fs::current_path());
    set_print_setup({.station = station.get(), .lp = "/nonexistent/lp", .lpstat = "/nonexistent/lpstat"});
    PRINTTOSCREEN = "Y";
    REPORTDEVICE = kReportFileName;
    // Scratch copies go under the test's own directory, where the test can see them go.
    scratch_place = dir.path() + "/tmp";
    fs::create_directory(scratch_place);
    setenv("TMPDIR", scratch_place.c_str(), 1);
    ASSERT_NO_FATAL_FAILURE(issue_documents());
    wait_for_the_next_second();
    ASSERT_NO_FATAL_FAILURE(change_the_books());
  }
  void TearDown() override {
    unsetenv("TMPDIR");
    ProcedureTest::TearDown();
    set_print_setup({});
    server.reset();
  }

  // The books as the documents were issued: invoice 1 and its receipt 1 of customer C1, and
  // purchase order 1 of vendor V1, each with item IT1 and tax code 01 at 8.25 %.
  static void issue_documents() {
    PRM.HEAD1 = "OLD HEADING LINE";
    PRM.ADD = "1 Shop Lane";
    ASSERT_EQ(files::PRMMST.put(), 0) << ERROR();
    add_tax_code("01", 8.25);
    add_customer("C1", "Ann Buyer");
    CST.ADD1 = "1 Old Street";
    ASSERT_EQ(files::CSTMST.put(), 0) << ERROR();
    add_vendor("V1", "Parts Supply");
    VND.ADD1 = "5 Old Dock";
    ASSERT_EQ(files::VNDMST.put(), 0) << ERROR();
    add_stocked_item("IT1", 10, 10);
    add_invoice(1, 21.65, 21.65, 0, [] {
      INV.SHPCD = "C1";
      INV.TAXCD = "01";
    });
    add_invoice_line(1, "IT1", 2, 10.00);
    add_receipt(1, 1, 21.65, [] { REC.CHK_CASH = "C"; });
    CLEAR(PRO);
    PRO.PONO = 1;
    PRO.VNDCD = "V1";
    PRO.TAXCD = "01";
    PRO.COMPLETED = "N";
    ASSERT_EQ(files::PURORD.add(), 0) << ERROR();
    add_line(files::POITM, POI.PONO, POI.ITMCDGRP, POI.QTY, POI.RATE, 1, "IT1", 3, 4.00);
  }

  // The journal tells time to the second: the changes come after the documents.
  static void wait_for_the_next_second() {
    const std::string issued = files::journal::now_text();
    while (files::journal::now_text() == issued) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }

  static void change_the_books() {
    ASSERT_EQ(files::PRMMST.get(1), 0);
    PRM.NAME = "New Shop Name";
    PRM.HEAD1 = "NEW HEADING LINE";
    ASSERT_EQ(files::PRMMST.put(), 0) << ERROR();
    CST.CD = "C1";
    ASSERT_EQ(files::CSTMST.get(CST_KEY), 0);
    CST.ADD1 = "77 New Avenue";
    ASSERT_EQ(files::CSTMST.put(), 0) << ERROR();
    VND.CD = "V1";
    ASSERT_EQ(files::VNDMST.get(VND_KEY), 0);
    VND.ADD1 = "9 New Wharf";
    ASSERT_EQ(files::VNDMST.put(), 0) << ERROR();
    TAX.CD = "01";
    ASSERT_EQ(files::TAXMST.get(TAX_KEY), 0);
    TAX.TAXRATE = 10;
    ASSERT_EQ(files::TAXMST.put(), 0) << ERROR();
    ITM.CDGRP = "IT1";
    ASSERT_EQ(files::ITMMST.get(ITM_KEY), 0);
    ITM.DESC1 = "Renamed item";
    ASSERT_EQ(files::ITMMST.put(), 0) << ERROR();
  }

  static std::string report_file() {
    std::ifstream in(report_file_path(kReportFileName), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  std::vector<std::string> scratch_left() const {
    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator(scratch_place)) left.push_back(e.path().string());
    return left;
  }
  // Where the file is open: its SQLite file, or the server.
  static std::string path_of(KeyedFile& f) {
    if (f.storage() == Storage::POSTGRESQL) return "(server)";
    const char* p = sqlite3_db_filename(f.db(), "main");
    return p ? p : "";
  }
};

}  // namespace tillmora::testing
