// On a shop whose books are on a database server a document printed again has one version: the
// routing menu offers no version as issued.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "documents/print_hooks.h"
#include "masters_fixture.h"
#include "reports/destinations.h"
#include "reports/routing.h"
#include "screen/keys.h"
#include "shell/menu_procedures.h"
#include "support/postgres_shop.h"
#include "support/shop_seed.h"

using namespace tillmora;
using namespace tillmora::testing;
namespace fs = std::filesystem;

namespace {

class ServerShopReprint : public ProcedureTest {
 protected:
  std::unique_ptr<PostgresShop> shop;
  std::unique_ptr<StationDirectory> station;

  void SetUp() override {
    screen::use_memory_backend();
    reset_globals();
    shop = std::make_unique<PostgresShop>();
    ASSERT_NO_FATAL_FAILURE(make_new_shop("Server Shop"));
    add_customer("C1", "Ann Buyer");
    add_invoice(1, 10.00);
    menu_items();
    station = std::make_unique<StationDirectory>(fs::current_path());
    set_print_setup({.station = station.get(), .lp = "/nonexistent/lp", .lpstat = "/nonexistent/lpstat"});
    PRINTTOSCREEN = "Y";
    REPORTDEVICE = kReportFileName;
  }
  void TearDown() override {
    ProcedureTest::TearDown();
    set_print_setup({});
  }
};

TEST_F(ServerShopReprint, AnInvoiceOnFileIsPrintedAsItIsNowOnly) {
  INV.INVNO = 1;
  ASSERT_EQ(files::INVOICE.get(INV_NOKEY), 0) << ERROR();
  ASSERT_EQ(files::INVOICE.storage(), Storage::POSTGRESQL);
  run([] { run_print_hook(PrintHook::INVOICE); },
      {[] {
         EXPECT_TRUE(on_screen("Send report to:"));
         EXPECT_FALSE(on_screen("As it is now"));
         EXPECT_FALSE(on_screen("F7"));
       },
       ESC});
}

}  // namespace
