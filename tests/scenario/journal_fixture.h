// A set-up shop on the backend of the parameter, its procedures driven by keys as the menu runs
// them (the journal names each menu item's procedure), and the tools an owner or an intruder
// runs on its books afterwards: tillmora-journal, and the sqlite3 and psql programs.
#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "files/journal.h"
#include "masters_fixture.h"
#include "sales/invoices.h"
#include "shell/menu_procedures.h"
#include "support/postgres_shop.h"
#include "support/shop_seed.h"
#include "terminal/terminal_driver.h"

namespace tillmora::testing {

// A parameterised test names the backend its parameter gives.
class JournalShop : public ProcedureTest {
 protected:
  std::unique_ptr<PostgresShop> shop;
  virtual Backend backend() const = 0;

  void SetUp() override {
    screen::use_memory_backend();
    reset_globals();
    if (backend() == Backend::POSTGRESQL) shop = std::make_unique<PostgresShop>();
    ASSERT_NO_FATAL_FAILURE(make_new_shop("Tillmora Test Shop"));
    add_salesperson();
    add_tax_code("01", 8.25, "County");
    add_customer("C1");
    add_stocked_item("IT1", 10, 10, "N", 10.00, 6.00);
    menu_items();  // plugs the procedures in, as start-up does
    PRINTTOSCREEN = "N";
  }
  bool on_server() const { return shop != nullptr; }

  // Runs `proc` as the menu item `item` does.
  template <class Proc>
  void from_menu(const char* item, Proc proc, std::initializer_list<Step> steps) {
    files::set_operation(item);
    run(proc, steps);
    files::set_operation("MENU");
  }
  // A new invoice at the counter (number and date as proposed, salesperson JS, tax 01, customer
  // C1) with one line of `qty` IT1 at 10.00, nothing paid.
  void sell(const char* qty, bool first) {
    if (first)
      from_menu("INVTBL", INVTBL,
                {ENTER,  // the table of an empty file opens the form
                 ENTER, ENTER, ENTER, ENTER, "JS", ENTER, ENTER, ENTER, "01", ENTER, ENTER, "C1", ENTER, ENTER, ENTER,
                 "IT1", ENTER, qty, ENTER, ENTER, ENTER, ENTER, ESC, ESC, ESC});
    else
      from_menu("INVTBL", INVTBL,
                {ENTER, INS,  // in number order, a new one
                 ENTER, ENTER, ENTER, ENTER, "JS", ENTER, ENTER, ENTER, "01", ENTER, ENTER, "C1", ENTER, ENTER, ENTER, "IT1",
                 ENTER, qty, ENTER, ENTER, ENTER, ENTER, ESC, ESC, ESC});
  }

  // What `tillmora-journal ARGS...` prints in the data directory, and its exit status.
  static std::string journal_tool(const std::vector<std::string>& args, int& status) {
    files::end_reads();
    std::vector<std::string> argv = {bin_dir() + "/tillmora-journal"};
    argv.insert(argv.end(), args.begin(), args.end());
    std::string out;
    status = tillmora::testing::run(argv, &out);
    return out;
  }
  // Runs SQL on the journal or the records as an intruder would: with the sqlite3 program on
  // the data file `file` ("INVOICE.DAT"), or with psql in the shop's schema on the server.
  void intruder_sql(const std::string& file, const std::string& sql) const {
    files::end_reads();
    std::string out;
    const int rc = on_server() ? tillmora::testing::run({"psql", test_postgres(), "-q", "-v", "ON_ERROR_STOP=1", "-c",
                                                         "SET search_path TO " + shop->schema() + "; " + sql},
                                                        &out)
                               : tillmora::testing::run({"sqlite3", "-batch", file, sql}, &out);
    ASSERT_EQ(rc, 0) << sql << "\n" << out;
  }

  static std::string joined(const std::vector<std::string>& lines) {
    std::string out;
    for (const std::string& l : lines) out += l + "\n";
    return out;
  }
  static std::string screen_now() {
    std::string out;
    for (int r = 1; r <= screen::ROWS; ++r) out += screen::row_text(r) + "\n";
    return out;
  }
};

}  // namespace tillmora::testing
