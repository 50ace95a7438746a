// The check of the books: a small shop whose files agree, and one corruption at a time, each found
// once and named; the program tillmora-check on a data directory. The shop's records live in its
// SQLite files or in a PostgreSQL schema: the same cases on both.
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "files/records.h"
#include "maintenance/books_check.h"
#include "masters/items.h"
#include "scenario/masters_fixture.h"
#include "files/unit.h"
#include "support/postgres_shop.h"
#include "support/shop_seed.h"
#include "support/station.h"
#include "support/temp_dir.h"

using namespace tillmora;
using namespace tillmora::testing;

namespace {

std::string joined(const std::vector<std::string>& findings) {
  std::string out;
  for (const std::string& f : findings) out += f + "\n";
  return out;
}

// The shop of the running test: where its records live.
Backend g_backend = Backend::SQLITE;
std::string g_schema;

// Runs SQL on the shop's records from outside the layer, as another program would: on the file
// `file` (SQLite) or in the shop's schema.
void sql(const std::string& file, const std::string& statement) {
  if (g_backend == Backend::POSTGRESQL) {
    test_postgres_exec("SET search_path TO " + g_schema + "; " + statement);
    return;
  }
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open((file + ".DAT").c_str(), &db), SQLITE_OK);
  char* error = nullptr;
  EXPECT_EQ(sqlite3_exec(db, statement.c_str(), nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "");
  sqlite3_free(error);
  sqlite3_close(db);
}

// A shop whose books agree: an item with opening stock 10 bought (+5), sold (-3.5 moves 3),
// returned (+1) and sent for repair (-2, and 4 more that came back); a serialised item with two
// units bought and one of them sold; an invoice raised from an order, paid by a receipt; a
// purchase paid by a payment.
class Books : public ::testing::Test {
 protected:
  TempDir dir;
  std::unique_ptr<PostgresShop> shop;
  virtual Backend backend() const = 0;
  void SetUp() override {
    g_backend = backend();
    if (g_backend == Backend::POSTGRESQL) {
      shop = std::make_unique<PostgresShop>();
      g_schema = shop->schema();
    }
    for (KeyedFile* f : files::all()) {
      ASSERT_EQ(f->create(), 0);
      ASSERT_EQ(f->share(), 0);
    }
    CLEAR(PRM);
    PRM.INVNO = 1;
    PRM.SONO = 1;
    PRM.PURNO = 1;
    PRM.RECDNO = 1;
    PRM.PAYNO = 1;
    PRM.SRNO = 1;
    PRM.RMANO = 1;
    ASSERT_EQ(files::PRMMST.add(), 0);
    add_stocked_item("A100", 11, 10);
    add_stocked_item("s1", 1, 0, "y");

    CLEAR(SLO);
    SLO.SONO = 1;
    SLO.COMPLETED = "Y";
    ASSERT_EQ(files::SLSORD.add(), 0);
    add_invoice(1, 40, 20, 7, [] { INV.SLONO = 1; });
    add_invoice_line(1, "a100  ", 3.5);  // codes match as keys compare
    add_invoice_line(1, "S1", 1, 0, "X2");
    add_receipt(1, 1, 12.5);
    add_receipt(0, 1, 7.5);  // a deposit's receipt
    CLEAR(SRE);
    SRE.SRNO = 1;
    SRE.INVNO = 1;
    SRE.SREAMT = 7;
    ASSERT_EQ(files::SRETURN.add(), 0);
    add_line(files::SRETITM, SLI.SRNO, SLI.ITMCDGRP, SLI.QTY, SLI.RATE, 1, "A100", 1);

    CLEAR(PUR);
    PUR.PURNO = 1;
    PUR.PURAMT = 80;
    PUR.AMTPAID = 50;
    ASSERT_EQ(files::PURCHASE.add(), 0);
    add_purchase_line(1, "A100", 5);
    add_purchase_line(1, "S1", 1, 0, "X1");
    add_purchase_line(1, "S1", 1, 0, "X2");
    CLEAR(PAY);
    PAY.PAYNO = 1;
    PAY.PURNO = 1;
    PAY.AMTPAID = 50;
    ASSERT_EQ(files::PAYMENT.add(), 0);
    add_unit("S1", "X1");

    CLEAR(RMA);
    RMA.RMASEQNO = 1;
    RMA.RMANO = "V-1";
    ASSERT_EQ(files::RMA.add(), 0);
    rma_item(2, 0);
    rma_item(4, 20000);  // back
  }
  void TearDown() override {
    for (KeyedFile* f : files::all())
      if (f->is_open()) f->close();
  }
  static void rma_item(int32_t qty, int32_t back_on) {
    CLEAR(RMI);
    RMI.RMANO = "V-1";
    RMI.ITMCDGRP = "A100";
    RMI.QTY = qty;
    RMI.OVERDT = back_on;
    ASSERT_EQ(files::RMAITM.add(), 0);
  }
};

class BooksOn : public Books, public ::testing::WithParamInterface<Backend> {
 protected:
  Backend backend() const override { return GetParam(); }
};

INSTANTIATE_TEST_SUITE_P(Backends, BooksOn, ::testing::Values(Backend::SQLITE, Backend::POSTGRESQL),
                         backend_param_name<::testing::TestParamInfo<Backend>>);

TEST_P(BooksOn, AShopWhoseFilesAgreeHasNoFindings) { EXPECT_EQ(joined(books::check()), ""); }

// Figures changed by another program, behind the layer's back, are found all the same, and the
// journal names the records that no longer agree with it.
TEST_P(BooksOn, FiguresChangedWithSqlAreNamed) {
  sql("ITMMST", "UPDATE ITMMST SET QTYBAL = 99 WHERE RECNO = 1");
  sql("PAYMENT", "UPDATE PAYMENT SET AMTPAID = 20.5 WHERE PAYNO = 1");
  EXPECT_EQ(joined(books::check()),
            "ITEM A100: QUANTITY ON HAND 99, THE DOCUMENTS GIVE 11 (OPENING STOCK 10, MOVED 1)\n"
            "PURCHASE 1: AMOUNT PAID 50.00, ITS PAYMENTS GIVE 20.50\n"
            "ITMMST.DAT record 1: QTYBAL differs from the journal (changed behind the program's back)\n"
            "PAYMENT.DAT record 1: AMTPAID differs from the journal (changed behind the program's back)\n");
}

// A shop whose server cannot be reached is told as such, once, without the password of its
// connection string.
TEST(BooksOfAServer, ThatCannotBeReachedAreOneFindingWithoutThePassword) {
  TempDir dir;
  std::ofstream("tillmora.conf") << "database = host=" << dir.path() << "/no-server dbname=shop password=s3cret\n";
  const std::vector<std::string> findings = books::check();
  ASSERT_EQ(findings.size(), 1u) << joined(findings);
  EXPECT_EQ(findings[0].rfind("THE DATABASE OF THE BOOKS CANNOT BE REACHED: ", 0), 0u) << findings[0];
  EXPECT_NE(findings[0].find("no-server"), std::string::npos) << findings[0];
  EXPECT_EQ(findings[0].find("s3cret"), std::string::npos) << findings[0];
}

// Reads the record of `key` (value in the buffer), changes it and writes it back.
void rewrite(const Key& key, const std::function<void()>& change) {
  ASSERT_EQ(key.file().get(key), 0);
  change();
  ASSERT_EQ(key.file().put(), 0);
}

struct Corruption {
  const char* name;
  std::function<void()> apply;
  const char* finding;
};

class OneCorruption : public Books, public ::testing::WithParamInterface<std::tuple<Backend, Corruption>> {
 protected:
  Backend backend() const override { return std::get<0>(GetParam()); }
};

TEST_P(OneCorruption, IsFoundOnceAndNamed) {
  const Corruption& c = std::get<1>(GetParam());
  c.apply();
  const std::vector<std::string> findings = books::check();
  ASSERT_EQ(findings.size(), 1u) << joined(findings);
  EXPECT_EQ(findings[0], c.finding);
}

std::string corruption_name(const ::testing::TestParamInfo<std::tuple<Backend, Corruption>>& i) {
  return std::string(backend_name(std::get<0>(i.param))) + "_" + std::get<1>(i.param).name;
}

// The corruptions of the records, the same on both backends.
const Corruption kCorruptions[] = {
        Corruption{"StockOffByOne",
                   [] {
                     ITM.CDGRP = "A100";
                     rewrite(ITM_KEY, [] { ITM.QTYBAL = 12; });
                   },
                   "ITEM A100: QUANTITY ON HAND 12, THE DOCUMENTS GIVE 11 (OPENING STOCK 10, MOVED 1)"},
        Corruption{"OpeningStockLost",
                   [] { ASSERT_EQ(files::ITMMST.add_to_note(books::opening_stock_note(1), -10), 0); },
                   "ITEM A100: QUANTITY ON HAND 11, THE DOCUMENTS GIVE 1 (OPENING STOCK 0, MOVED 1)"},
        Corruption{"AnInvoiceLineLost",
                   [] { ASSERT_EQ(files::INVITM.get(1), 0); ASSERT_EQ(files::INVITM.erase(), 0); },
                   "ITEM A100: QUANTITY ON HAND 11, THE DOCUMENTS GIVE 14 (OPENING STOCK 10, MOVED 4)"},
        Corruption{"AnRmaItemBackWithoutItsStock",
                   [] {
                     ASSERT_EQ(files::RMAITM.get(1), 0);
                     RMI.OVERDT = 20001;
                     ASSERT_EQ(files::RMAITM.put(), 0);
                   },
                   "ITEM A100: QUANTITY ON HAND 11, THE DOCUMENTS GIVE 13 (OPENING STOCK 10, MOVED 3)"},
        Corruption{"AmountPaidOffByACent",
                   [] {
                     INV.INVNO = 1;
                     rewrite(INV_NOKEY, [] { INV.AMTPAID = 19.99; });
                   },
                   "INVOICE 1: AMOUNT PAID 19.99, ITS RECEIPTS GIVE 20.00"},
        Corruption{"AmountReturnedOff",
                   [] {
                     INV.INVNO = 1;
                     rewrite(INV_NOKEY, [] { INV.AMTRET = 0; });
                   },
                   "INVOICE 1: AMOUNT RETURNED 0.00, ITS RETURN GIVES 7.00"},
        Corruption{"PurchasePaidOff",
                   [] {
                     PUR.PURNO = 1;
                     rewrite(PUR_KEY, [] { PUR.AMTPAID = 80; });
                   },
                   "PURCHASE 1: AMOUNT PAID 80.00, ITS PAYMENTS GIVE 50.00"},
        Corruption{"ASerialRecordMissing",
                   [] {
                     SRL.SERIALNO = "X1";
                     ASSERT_EQ(files::SRLMST.get(SRL_KEY1), 0);
                     ASSERT_EQ(files::SRLMST.erase(), 0);
                   },
                   "ITEM s1: QUANTITY ON HAND 1, 0 SERIAL RECORDS"},
        Corruption{"ASerialRecordTwice",
                   [] { add_unit("S1", "x1"); },
                   "ITEM s1: SERIAL NUMBER x1 IS RECORDED TWICE"},
        Corruption{"ASerialRecordOfNoItem",
                   [] { add_unit("GONE", "Z9"); },
                   "SERIAL NUMBER Z9 (RECORD 2): ITEM GONE IS NOT ON FILE"},
        Corruption{"ACounterBelowItsHighestNumber",
                   [] {
                     ASSERT_EQ(files::PRMMST.get(1), 0);
                     PRM.INVNO = 0;
                     ASSERT_EQ(files::PRMMST.put(), 0);
                   },
                   "INVOICE COUNTER 0 IS BELOW THE HIGHEST INVOICE NUMBER 1"},
        Corruption{"AnInvoiceLineWithoutItsInvoice",
                   [] { add_invoice_line(9, "B", 1); },  // no such item: moves nothing
                   "INVOICE LINE 3 (ITEM B): INVOICE 9 IS NOT ON FILE"},
        Corruption{"AQuotationLineWithoutItsQuotation",
                   [] { add_line(files::QOITM, QOI.QUONO, QOI.ITMCDGRP, QOI.QTY, QOI.RATE, 4, "A100", 0); },
                   "QUOTATION LINE 1 (ITEM A100): QUOTATION 4 IS NOT ON FILE"},
        Corruption{"AReceiptWithoutItsInvoice",
                   [] {  // the receipt moved to another invoice, and the credit with it
                     ASSERT_EQ(files::RECD.get(1), 0);
                     REC.INVNO = 8;
                     ASSERT_EQ(files::RECD.put(), 0);
                     INV.INVNO = 1;
                     rewrite(INV_NOKEY, [] { INV.AMTPAID = 7.5; });
                   },
                   "RECEIPT 1 OF 12.50: INVOICE 8 IS NOT ON FILE"}};

// A file that cannot be read: a data file damaged or gone, a table or a column gone.
const Corruption kSqliteDamage[] = {
        Corruption{"AFileDamaged",
                   [] {
                     files::INVOICE.close();
                     std::ofstream("INVOICE.DAT", std::ios::trunc) << std::string(4096, 'x');
                   },
                   "INVOICE.DAT: CANNOT BE READ: INVALID DATA FILE"},
        Corruption{"AFileMissing", [] {
                     files::PAYMENT.close();
                     ASSERT_EQ(std::remove("PAYMENT.DAT"), 0);
                   },
                   "PAYMENT.DAT: CANNOT BE READ: FILE NOT FOUND"}};
const Corruption kPostgresDamage[] = {
        Corruption{"AColumnDropped",
                   [] {
                     files::INVOICE.close();
                     sql("INVOICE", "ALTER TABLE INVOICE DROP COLUMN AMTPAID");
                   },
                   "INVOICE.DAT: CANNOT BE READ: INVALID DATA FILE (column \"amtpaid\" does not exist)"},
        Corruption{"ATableDropped", [] {
                     files::PAYMENT.close();
                     sql("PAYMENT", "DROP TABLE PAYMENT");
                   },
                   "PAYMENT.DAT: CANNOT BE READ: FILE NOT FOUND"}};

INSTANTIATE_TEST_SUITE_P(Sqlite, OneCorruption,
                         ::testing::Combine(::testing::Values(Backend::SQLITE), ::testing::ValuesIn(kCorruptions)),
                         corruption_name);
INSTANTIATE_TEST_SUITE_P(SqliteDamage, OneCorruption,
                         ::testing::Combine(::testing::Values(Backend::SQLITE), ::testing::ValuesIn(kSqliteDamage)),
                         corruption_name);
INSTANTIATE_TEST_SUITE_P(Postgresql, OneCorruption,
                         ::testing::Combine(::testing::Values(Backend::POSTGRESQL),
                                            ::testing::ValuesIn(kCorruptions)),
                         corruption_name);
INSTANTIATE_TEST_SUITE_P(PostgresqlDamage, OneCorruption,
                         ::testing::Combine(::testing::Values(Backend::POSTGRESQL),
                                            ::testing::ValuesIn(kPostgresDamage)),
                         corruption_name);

// Runs tillmora-check on `dir`: its exit code, its output in `out`.
int run_check(const std::string& dir, std::string& out) {
  const char* bin = std::getenv("TILLMORA_BIN");
  if (!bin) return -1;
  const std::string program = std::string(bin) + "/tillmora-check";
  const std::string log = "check.out";
  const pid_t pid = fork();
  if (pid == 0) {
    const int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(fd, 1);
    execl(program.c_str(), program.c_str(), dir.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  std::ifstream in(log);
  std::stringstream ss;
  ss << in.rdbuf();
  out = ss.str();
  std::remove(log.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_P(BooksOn, TheProgramTellsByItsExitCode) {
  if (!std::getenv("TILLMORA_BIN")) GTEST_SKIP() << "TILLMORA_BIN not set";
  std::string out;
  EXPECT_EQ(run_check(dir.path(), out), 0) << out;
  EXPECT_EQ(out, "BOOKS AGREE\n");
  PUR.PURNO = 1;
  rewrite(PUR_KEY, [] { PUR.AMTPAID = 0; });
  INV.INVNO = 1;
  rewrite(INV_NOKEY, [] { INV.AMTPAID = 0; });
  EXPECT_EQ(run_check(dir.path(), out), 1);
  EXPECT_EQ(out, "INVOICE 1: AMOUNT PAID 0.00, ITS RECEIPTS GIVE 20.00\n"
                 "PURCHASE 1: AMOUNT PAID 0.00, ITS PAYMENTS GIVE 50.00\n"
                 "2 INCONSISTENCIES\n");
  EXPECT_EQ(run_check(dir.path() + "/no-such-directory", out), 2);
}

// Another station commits receipts with their invoice's amount paid and the receipt counter, one
// unit of work each, while the books are checked again and again: every check sees the three
// files at one moment, never a receipt without its credit. The station writes until three checks
// were made, however long a check takes.
TEST_P(BooksOn, SeesOneMomentWhileAnotherStationCommits) {
  for (KeyedFile* f : files::all()) f->close();
  constexpr int kMostReceipts = 20000;
  constexpr const char* kEnough = "ENOUGH.CHECKS";
  Station writer([&](int out) {
    for (KeyedFile* f : files::all())
      if (f->share() != 0) return 10;
    for (int i = 2; i < kMostReceipts + 2 && !std::filesystem::exists(kEnough); ++i) {
      files::Unit unit{files::RECD, files::INVOICE, files::PRMMST};
      INV.INVNO = 1;
      if (files::INVOICE.get(INV_NOKEY) != 0) return 11;
      INV.AMTPAID += 1.0;
      if (files::INVOICE.put() != 0) return 12;
      CLEAR(REC);
      REC.RECDNO = i;
      REC.INVNO = 1;
      REC.AMTRECD = 1.0;
      if (files::RECD.add() != 0) return 13;
      if (files::PRMMST.get(1) != 0) return 14;
      PRM.RECDNO = i;
      if (files::PRMMST.put() != 0 || unit.commit() != 0) return 15;
      if (i == 2) Station::tell(out, "started");
    }
    return 0;
  });
  ASSERT_EQ(writer.read_line(), "started");
  int checks = 0;
  while (writer.running()) {
    ASSERT_EQ(joined(books::check()), "") << "check " << checks;
    if (++checks == 3) std::ofstream{kEnough};
  }
  EXPECT_EQ(writer.code(), 0);
  EXPECT_EQ(joined(books::check()), "");
  EXPECT_GT(checks, 1);
}

// The item form records the quantity on hand the operator sets as the item's opening stock, so
// that the books agree after an add, a change and a delete; stock that the documents moved
// meanwhile stays theirs.
class ItemForm : public ProcedureTest {
 protected:
  void SetUp() override {
    ProcedureTest::SetUp();
    open_company();
  }
  static int64_t opening_stock() { return files::ITMMST.note(books::opening_stock_note(1)); }
};

TEST_F(ItemForm, RecordsTheOpeningStockItSets) {
  run(ITMTBL, {"A100", ENTER, "Widget", ENTER, "7", CTRL_ENTER, ESC});
  EXPECT_EQ(opening_stock(), 7);
  EXPECT_EQ(joined(books::check()), "");

  run(ITMTBL, {ENTER, ENTER, "9", CTRL_ENTER, ESC});
  EXPECT_EQ(opening_stock(), 9);
  EXPECT_EQ(joined(books::check()), "");

  // A sale moved 2 out (its line and the stock, as the invoice lines write them); a later change
  // of the name leaves the opening stock as it was.
  add_invoice_line(1, "A100", 2);
  add_invoice(1, 0);
  ASSERT_EQ(files::PRMMST.get(1), 0);
  PRM.INVNO = 1;
  ASSERT_EQ(files::PRMMST.put(), 0);
  ITM.CDGRP = "A100";
  ASSERT_EQ(files::ITMMST.get(ITM_KEY), 0);
  ITM.QTYBAL = 7;
  ASSERT_EQ(files::ITMMST.put(), 0);
  run(ITMTBL, {ENTER, "Gadget", CTRL_ENTER, ESC});
  EXPECT_EQ(opening_stock(), 9);
  EXPECT_EQ(joined(books::check()), "");

  run(ITMTBL, {DEL, ENTER, ESC});
  EXPECT_EQ(files::ITMMST.records(ITM_KEY), 0);
  EXPECT_EQ(opening_stock(), 0);
  EXPECT_EQ(joined(books::check()), "");
}

}  // namespace
