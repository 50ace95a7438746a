// One day of a shop, the same on both places its records may live (the data files, a PostgreSQL
// schema): a sale typed at the counter with two lines and printed, the customer's cheque received
// against it, and goods bought in on a vendor's bill. The screens, the printed invoice, the
// records read back through the layer and the check of the books all agree.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "files/dates.h"
#include "maintenance/books_check.h"
#include "masters_fixture.h"
#include "purchasing/purchases.h"
#include "reports/destinations.h"
#include "reports/routing.h"
#include "sales/invoices.h"
#include "sales/receipts.h"
#include "screen/keys.h"
#include "shell/menu_procedures.h"
#include "shell/startup.h"
#include "support/postgres_shop.h"
#include "support/shop_seed.h"
#include "support/temp_dir.h"

using namespace tillmora;
using namespace tillmora::testing;
namespace fs = std::filesystem;

namespace {

std::string joined(const std::vector<std::string>& findings) {
  std::string out;
  for (const std::string& f : findings) out += f + "\n";
  return out;
}

// A set-up shop on the backend of the parameter: every file made by the layer there (not copied,
// as the other scenarios do with the data files), the masters, and the printer port LPT1 going to
// a file. The print keys reach the printed documents as in the program.
class AShopsDay : public ProcedureTest, public ::testing::WithParamInterface<Backend> {
 protected:
  std::unique_ptr<PostgresShop> shop;
  std::unique_ptr<StationDirectory> station;

  void SetUp() override {
    screen::use_memory_backend();
    reset_globals();
    if (GetParam() == Backend::POSTGRESQL) shop = std::make_unique<PostgresShop>();
    ASSERT_NO_FATAL_FAILURE(make_new_shop("Tillmora Test Shop"));
    add_salesperson();
    add_tax_code("01", 8.25, "County");
    add_customer("C1");
    add_vendor();
    add_stocked_item("IT1", 10, 10, "N", 10.00, 6.00);
    add_stocked_item("IT2", 50, 50, "N", 20.00, 12.00);
    menu_items();  // plugs the procedures in, as start-up does
    station = std::make_unique<StationDirectory>(fs::current_path());
    set_print_setup({.station = station.get(), .lp = "/nonexistent/lp", .lpstat = "/nonexistent/lpstat"});
    std::ofstream("PORTS.CFG") << "LPT1 = printed.txt\n";
    CURPORT = "LPT1";
    PRINTTOSCREEN = "N";
    REPORTDEVICE = kReportFileName;
  }
  void TearDown() override {
    ProcedureTest::TearDown();
    set_print_setup({});
  }
  static std::string printed() {
    std::ifstream in("printed.txt", std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  static bool printed_line(const std::string& text) { return printed().find(text) != std::string::npos; }
  static INVRecord invoice(int no) {
    INV.INVNO = no;
    EXPECT_EQ(files::INVOICE.get(INV_NOKEY), 0) << "invoice " << no;
    return INV;
  }
  static std::vector<INIRecord> invoice_lines() { return all(files::INVITM, INI_INVNOKEY, INI); }
  static std::vector<PRIRecord> purchase_lines() { return all(files::PURITM, PRI_KEY, PRI); }
};

INSTANTIATE_TEST_SUITE_P(Backends, AShopsDay, ::testing::Values(Backend::SQLITE, Backend::POSTGRESQL),
                         backend_param_name<::testing::TestParamInfo<Backend>>);

TEST_P(AShopsDay, ASaleItsReceiptAndAPurchase) {
  // The sale: a new invoice (the table of an empty file opens the form), its header, two lines,
  // no payment at the counter; then F2 in the table prints it.
  run(INVTBL, {ENTER,  // the table of an empty file: a new invoice
               // the proposed number and date, no sales order, salesperson JS, tax 01, no deposit,
               // customer C1
               ENTER, ENTER, ENTER, ENTER, "JS", ENTER, ENTER, ENTER, "01", ENTER, ENTER, "C1", ENTER, ENTER, ENTER,
               "IT1", ENTER, "3", ENTER, ENTER, "10", ENTER, ENTER,      // 3 at 10.00 less 10 %
               INS, "IT2", ENTER, "2", ENTER, ENTER, ENTER, ENTER,       // 2 at 20.00
               [] {
                 EXPECT_EQ(at(11, 67, 10), "     67.00");
                 EXPECT_EQ(at(12, 68, 9), "     5.53");  // 8.25 % of 67.00
                 EXPECT_EQ(at(14, 67, 10), "     72.53");
               },
               ESC,   // the lines are done: the payment window
               ESC,   // nothing paid now
               [] { EXPECT_TRUE(on_screen("I N V O I C E")); },
               F2, ESC});
  const INVRecord sold = invoice(1);
  EXPECT_DOUBLE_EQ(sold.INVAMT, 72.53);
  EXPECT_DOUBLE_EQ(sold.AMTPAID, 0);
  const std::vector<INIRecord> lines = invoice_lines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].ITMCDGRP.trimmed(), "IT1");
  EXPECT_DOUBLE_EQ(lines[0].QTY, 3);
  EXPECT_DOUBLE_EQ(lines[0].DISC, 10);
  EXPECT_EQ(lines[1].ITMCDGRP.trimmed(), "IT2");
  EXPECT_EQ(stock("IT1"), 7);
  EXPECT_EQ(stock("IT2"), 48);
  EXPECT_EQ(counter(Counter::INVNO), 1);
  EXPECT_TRUE(printed_line("Invoice No  :      1")) << printed();
  EXPECT_TRUE(printed_line("     72.53")) << printed();
  EXPECT_EQ(joined(books::check()), "");

  // The customer's cheque for the whole amount, received against the invoice: the table of an
  // empty file opens the form; the proposed number, the amount, today, mode K with the cheque's
  // number, the customer, the invoice and its amount paid as proposed.
  run(RECTBL, {ENTER, "72.53", ENTER, ENTER, "K", ENTER, "1234", ENTER, "C1", ENTER, "1", ENTER, ENTER,
               [] { EXPECT_EQ(at(6, 3, 6), "     1"); },  // back in the table, the receipt listed
               ESC});
  const std::vector<RECRecord> r = receipts();
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(r[0].INVNO, 1);
  EXPECT_DOUBLE_EQ(r[0].AMTRECD, 72.53);
  EXPECT_EQ(r[0].CHQNO.trimmed(), "1234");
  EXPECT_DOUBLE_EQ(invoice(1).AMTPAID, 72.53);
  EXPECT_EQ(counter(Counter::RECDNO), 1);
  EXPECT_EQ(joined(books::check()), "");

  // Goods bought in: a purchase of vendor V1 (no purchase order) with a line of 5 IT1 at 4.00.
  run(PURTBL, {"N", ENTER,  // the table in purchase-number order: empty, so a new purchase
               ENTER, ENTER, ENTER, ENTER, ENTER, "01", ENTER, "V1", ENTER,
               "IT1", ENTER, "5", ENTER, "4.00", ENTER,
               ESC,  // the lines are done: back in the table of purchases, which lists it
               [] { EXPECT_TRUE(on_screen("     1            " + format_mmddyy(today()) + " Vendor One Co")); },
               ESC});
  PUR.PURNO = 1;
  ASSERT_EQ(files::PURCHASE.get(PUR_KEY), 0);
  EXPECT_EQ(PUR.VNDCD.trimmed(), "V1");
  EXPECT_DOUBLE_EQ(PUR.PURAMT, 21.65);  // 20.00 + 8.25 %
  const std::vector<PRIRecord> bought = purchase_lines();
  ASSERT_EQ(bought.size(), 1u);
  EXPECT_DOUBLE_EQ(bought[0].QTY, 5);
  EXPECT_EQ(stock("IT1"), 12);
  EXPECT_DOUBLE_EQ(ITM.RECNTCOST, 4.00);
  EXPECT_EQ(counter(Counter::PURNO), 1);
  EXPECT_EQ(joined(books::check()), "");
}

// A station's data directory of a shop on a server holds no data file: start-up takes it for a
// data directory once the shop there has its company file, and tells when the server is not there.
TEST(AStationOfAShopOnAServer, StartsInADirectoryWithoutDataFiles) {
  TempDir dir;
  PostgresShop shop;
  EXPECT_THROW(require_data_directory(), NotADataDirectory) << "a shop without its company file";
  ASSERT_EQ(files::PRMMST.create(), 0);
  EXPECT_NO_THROW(require_data_directory());
  for (const auto& e : fs::directory_iterator(dir.path())) EXPECT_NE(e.path().extension(), ".DAT") << e.path();
}

TEST(AStationOfAShopOnAServer, ThatCannotBeReachedIsTold) {
  TempDir dir;
  std::ofstream("tillmora.conf") << "database = host=" << dir.path() << "/no-server dbname=shop password=s3cret\n";
  try {
    require_data_directory();
    ADD_FAILURE() << "start-up went on without its server";
  } catch (const NotADataDirectory& e) {
    const std::string said = e.what();
    EXPECT_NE(said.find("The books of this shop cannot be opened: DATABASE NOT AVAILABLE"), std::string::npos) << said;
    EXPECT_EQ(said.find("s3cret"), std::string::npos) << said;
  }
}

}  // namespace
