// Two stations on two "machines": separate processes, each with a data directory of its own whose
// tillmora.conf names the same PostgreSQL shop, sell the same item at once through the invoice
// form, each sale a new invoice with its line and a cash payment. Every sale is counted once and
// every number is used once.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "files/records.h"
#include "maintenance/books_check.h"
#include "masters/doc_numbers.h"
#include "sales/invoices.h"
#include "screen/keys.h"
#include "screen/memory_backend.h"
#include "shell/globals.h"
#include "support/document_keys.h"
#include "support/form_stations.h"
#include "support/postgres_shop.h"
#include "support/shop_seed.h"
#include "support/station.h"
#include "support/temp_dir.h"

using namespace tillmora;
using namespace tillmora::testing;
namespace fs = std::filesystem;

namespace {

constexpr int kStock = 1000;
constexpr int kSales = 200;
const char* const kInvoiceTitle = "I N V O I C E    F O R M";

// One sale at the counter: a new invoice of C1 with the proposed number (typed again if the
// other machine took it first), one line of one IT1, paid in cash. True when the form added it.
bool sell_one() {
  CLEAR(INV);
  REQUEST = REQ_ADD;
  screen::clear_script();
  complete_number(Counter::INVNO, [] {
    screen::script({ENTER, ENTER, ENTER, "JS", ENTER, ENTER, ENTER, "01", ENTER, ENTER, "C1", ENTER, ENTER, ENTER});
    confirm_while_open(kInvoiceTitle, [] {
      screen::script({"IT1", ENTER, "1", ENTER, ENTER, ENTER, ENTER,  // the line
                      ESC,                                            // the lines are done
                      "C", ENTER, ENTER});                            // paid in cash
    });
  });
  try {
    INVFRM();
  } catch (const screen::ScriptExhausted&) {
    return false;
  }
  return REQUEST == 0;
}

// A machine: its own data directory, its own files opened there, kSales sales.
int machine(const std::string& dir, int out) {
  if (::chdir(dir.c_str()) != 0) return 9;
  if (int rc = open_station()) return rc;
  Station::tell(out, "ready");
  while (access((dir + "/../GO-" + fs::path(dir).filename().string()).c_str(), F_OK) != 0) usleep(500);
  for (int i = 0; i < kSales; ++i)
    if (!sell_one()) {
      Station::tell(out, "sale " + std::to_string(i + 1) + " failed");
      return 20;
    }
  Station::tell(out, "sold " + std::to_string(kSales));
  return 0;
}

class TwoMachines : public ::testing::Test {
 protected:
  TempDir a;  // the first machine's data directory, where the test sets the shop up
  std::unique_ptr<PostgresShop> shop;
  std::string b;

  void SetUp() override {
    shop = std::make_unique<PostgresShop>();
    b = a.path() + "-b";
    fs::create_directories(b);
    fs::copy_file("tillmora.conf", b + "/tillmora.conf");
    ASSERT_NO_FATAL_FAILURE(make_new_shop());
    add_salesperson();
    add_tax_code("01", 8.25, "County");
    add_customer("C1");
    add_stocked_item("IT1", kStock, kStock, "N", 2.50);
    for (KeyedFile* f : files::all()) f->close();
  }
  void TearDown() override {
    for (KeyedFile* f : files::all())
      if (f->is_open()) f->close();
    std::error_code ec;
    fs::remove_all(b, ec);
    fs::remove(go_file(a.path()), ec);
    fs::remove(go_file(b), ec);
  }
  static std::string go_file(const std::string& dir) {
    return (fs::path(dir).parent_path() / ("GO-" + fs::path(dir).filename().string())).string();
  }
};

TEST_F(TwoMachines, SellingTheSameItemTwoHundredTimesEachLoseNoSaleAndRepeatNoNumber) {
  Station first([this](int out) { return machine(a.path(), out); });
  Station second([this](int out) { return machine(b, out); });
  ASSERT_EQ(first.read_line(30000), "ready");
  ASSERT_EQ(second.read_line(30000), "ready");
  std::ofstream(go_file(a.path())).flush();
  std::ofstream(go_file(b)).flush();
  EXPECT_EQ(first.read_line(240000), "sold 200");
  EXPECT_EQ(second.read_line(240000), "sold 200");
  EXPECT_EQ(first.wait(), 0);
  EXPECT_EQ(second.wait(), 0);

  for (KeyedFile* f : files::all()) ASSERT_EQ(f->share(), 0) << f->file_name() << ": " << ERROR();
  ITM.CDGRP = "IT1";
  ASSERT_EQ(files::ITMMST.get(ITM_KEY), 0);
  EXPECT_EQ(ITM.QTYBAL, kStock - 2 * kSales);

  std::set<int32_t> invoices, receipts;
  files::INVOICE.set(INV_NOKEY);
  while (files::INVOICE.next() == 0) {
    EXPECT_TRUE(invoices.insert(INV.INVNO).second) << "invoice number " << INV.INVNO << " twice";
    EXPECT_DOUBLE_EQ(INV.AMTPAID, INV.INVAMT) << "invoice " << INV.INVNO;
  }
  EXPECT_EQ(invoices.size(), 2u * kSales);
  files::RECD.set(REC_KEY);
  while (files::RECD.next() == 0)
    EXPECT_TRUE(receipts.insert(REC.RECDNO).second) << "receipt " << REC.RECDNO << " twice";
  EXPECT_EQ(receipts.size(), 2u * kSales);
  EXPECT_EQ(files::INVITM.records(INI_INVNOKEY), 2 * kSales);
  ASSERT_EQ(files::PRMMST.get(1), 0);
  EXPECT_EQ(PRM.INVNO, *invoices.rbegin());
  EXPECT_EQ(PRM.RECDNO, *receipts.rbegin());
  EXPECT_EQ(*invoices.rbegin(), 2 * kSales) << "no number was skipped either";
  for (KeyedFile* f : files::all()) f->close();

  std::string findings;
  for (const std::string& f : books::check()) findings += f + "\n";
  EXPECT_EQ(findings, "");
  // The records live on the server: neither machine's directory holds a data file.
  for (const std::string& dir : {a.path(), b})
    for (const auto& e : fs::directory_iterator(dir)) EXPECT_NE(e.path().extension(), ".DAT") << e.path();
}

}  // namespace
