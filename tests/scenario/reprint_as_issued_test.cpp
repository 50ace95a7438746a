// Documents printed again: the routing menu offers the document as it stood when it was last
// changed beside the document as it is now, after the masters, the tax rate and the company's
// heading changed; the procedure's screen, buffers and files are as before afterwards.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include "files/unit.h"
#include "reprint_fixture.h"

using namespace tillmora;
using namespace tillmora::testing;

namespace {

struct Reprinted {
  const char* name;
  PrintHook hook;
  std::function<void()> find;         // puts the document into its header buffer
  std::vector<std::string> then;      // printed as issued, not as it is now
  std::vector<std::string> now;       // printed as it is now, not as issued
  std::vector<std::string> both = {}; // printed in both versions
};

void PrintTo(const Reprinted& r, std::ostream* os) { *os << r.name; }

// Each document on either backend: a server's files are rebuilt from their journals there.
class Reprint : public AsIssued, public ::testing::WithParamInterface<std::tuple<Reprinted, Backend>> {
 protected:
  Backend backend() const override { return std::get<1>(GetParam()); }
};

// The tax: the invoice prints the tax it was issued with in either version (its stored amount
// holds it); the purchase order computes it from the code's rate.
INSTANTIATE_TEST_SUITE_P(
    Documents, Reprint,
    ::testing::Combine(::testing::Values(
        Reprinted{"Invoice", PrintHook::INVOICE,
                  [] {
                    INV.INVNO = 1;
                    ASSERT_EQ(files::INVOICE.get(INV_NOKEY), 0);
                  },
                  {"1 Old Street", "OLD HEADING LINE", "Name of IT1"},
                  {"77 New Avenue", "NEW HEADING LINE", "Renamed item"},
                  {"Add Tax @  8.2500%       :            1.65"}},
        Reprinted{"Receipt", PrintHook::RECEIPT,
                  [] {
                    REC.RECDNO = 1;
                    ASSERT_EQ(files::RECD.get(REC_KEY), 0);
                  },
                  {"1 Old Street", "OLD HEADING LINE"},
                  {"77 New Avenue", "NEW HEADING LINE"},
                  {"21.65"}},
        Reprinted{"PurchaseOrder", PrintHook::PURCHASE_ORDER,
                  [] {
                    PRO.COMPLETED = "N";
                    PRO.PONO = 1;
                    ASSERT_EQ(files::PURORD.get(PRO_KEY), 0);
                  },
                  {"5 Old Dock", "Old Shop Name", "Name of IT1", "Add Tax @  8.25 %", "0.99"},
                  {"9 New Wharf", "New Shop Name", "Renamed item", "Add Tax @ 10.00 %", "1.20"}}),
                       ::testing::Values(Backend::SQLITE, Backend::POSTGRESQL)),
    [](const ::testing::TestParamInfo<std::tuple<Reprinted, Backend>>& i) {
      return std::string(std::get<0>(i.param).name) + "_" + backend_name(std::get<1>(i.param));
    });

TEST_P(Reprint, TheRoutingMenuOffersTheDocumentAsIssuedBesideAsItIsNow) {
  const Reprinted& c = std::get<0>(GetParam());
  ASSERT_NO_FATAL_FAILURE(c.find());
  // Where the shop's files are and their journals, to compare afterwards.
  std::vector<std::string> buffers, paths;
  std::vector<int64_t> heads;
  for (KeyedFile* f : files::all()) {
    paths.push_back(path_of(*f));
    int64_t seq = 0;
    std::string hash;
    ASSERT_EQ(f->journal_head(seq, hash), 0) << ERROR();
    heads.push_back(seq);
  }
  std::string now, issued, now_again;
  run([&] { run_print_hook(c.hook); },
      {[&] {
         now = report_file();
         EXPECT_NE(screen::row_text(kRouteTop).find(" As it is now "), std::string::npos) << screen::row_text(kRouteTop);
         EXPECT_NE(screen::row_text(kRouteTop + 5).find("F7 Print it as issued instead"), std::string::npos);
       },
       F7,
       [&] {
         issued = report_file();
         EXPECT_NE(screen::row_text(kRouteTop).find(" As issued "), std::string::npos) << screen::row_text(kRouteTop);
         EXPECT_NE(screen::row_text(kRouteTop + 5).find("F7 Print it as it is now instead"), std::string::npos);
       },
       F7,
       [&] {
         now_again = report_file();
         // The buffers as the print as it is now left them, which the one as issued keeps.
         for (KeyedFile* f : files::all()) buffers.push_back(f->snapshot());
       },
       F7, ESC});
  for (const std::string& t : c.then) {
    EXPECT_NE(issued.find(t), std::string::npos) << t << " as issued:\n" << issued;
    EXPECT_EQ(now.find(t), std::string::npos) << t << " as it is now:\n" << now;
  }
  for (const std::string& t : c.now) {
    EXPECT_NE(now.find(t), std::string::npos) << t << " as it is now:\n" << now;
    EXPECT_EQ(issued.find(t), std::string::npos) << t << " as issued:\n" << issued;
  }
  for (const std::string& t : c.both) {
    EXPECT_NE(now.find(t), std::string::npos) << t << " as it is now:\n" << now;
    EXPECT_NE(issued.find(t), std::string::npos) << t << " as issued:\n" << issued;
  }
  EXPECT_EQ(now_again, now) << "back to the version as it is now";

  // The menu was left on the version as issued: the procedure goes on with its own buffers and
  // the shop's files, which the reprint did not write, and no scratch copy is left.
  const auto files = files::all();
  for (std::size_t i = 0; i < files.size(); ++i) {
    KeyedFile& f = *files[i];
    EXPECT_EQ(f.snapshot(), buffers[i]) << f.file_name();
    EXPECT_EQ(path_of(f), paths[i]) << f.file_name();
    int64_t seq = 0;
    std::string hash;
    EXPECT_EQ(f.journal_head(seq, hash), 0) << ERROR();
    EXPECT_EQ(seq, heads[i]) << f.file_name();
  }
  CST.CD = "C1";
  ASSERT_EQ(files::CSTMST.get(CST_KEY), 0);
  EXPECT_EQ(CST.ADD1.trimmed(), "77 New Avenue");
  EXPECT_TRUE(scratch_left().empty());
  EXPECT_FALSE(fs::exists(report_file_path(kReportFileName)));
}

TEST_F(AsIssued, ADocumentNotOnFileHasOneVersion) {
  CLEAR(INV);
  INV.INVNO = 2;  // a new invoice, not saved yet
  INV.CSTCD = "C1";
  run([] { run_print_hook(PrintHook::INVOICE); },
      {[] {
         EXPECT_TRUE(on_screen("Send report to:"));
         EXPECT_EQ(screen::row_text(kRouteTop).find("As "), std::string::npos) << screen::row_text(kRouteTop);
         EXPECT_FALSE(on_screen("F7"));
       },
       F7, ESC});
  EXPECT_TRUE(scratch_left().empty());
}

// An invoice whose files were made before the journal: its journal begins with the invoice as
// found, which tells nothing of the books it was issued with.
TEST_F(AsIssued, AnInvoiceLastChangedBeforeTheJournalBeganHasOneVersion) {
  for (KeyedFile* f : {&files::INVOICE, &files::INVITM}) {
    const std::string path = path_of(*f);
    ASSERT_EQ(f->close(), 0);
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(db, "DROP TABLE TILLMORA_JOURNAL", nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    sqlite3_close(db);
    ASSERT_EQ(f->share(), 0) << ERROR();
  }
  INV.INVNO = 1;
  ASSERT_EQ(files::INVOICE.get(INV_NOKEY), 0);
  run([] { run_print_hook(PrintHook::INVOICE); },
      {[] {
         EXPECT_TRUE(on_screen("Send report to:"));
         EXPECT_FALSE(on_screen("As it is now"));
       },
       ESC});
}

// A line deleted after the books changed is the document's last change: as issued the order has
// no line, and the vendor's address is the one changed before.
TEST_F(AsIssued, ALineDeletedLaterIsTheDocumentsLastChange) {
  wait_for_the_next_second();
  POI.PONO = 1;
  ASSERT_EQ(files::POITM.get(POI_KEY), 0);
  ASSERT_EQ(files::POITM.erase(), 0) << ERROR();
  PRO.COMPLETED = "N";
  PRO.PONO = 1;
  ASSERT_EQ(files::PURORD.get(PRO_KEY), 0);
  std::string issued;
  run([] { run_print_hook(PrintHook::PURCHASE_ORDER); },
      {F7,
       [&] {
         EXPECT_NE(screen::row_text(kRouteTop).find(" As issued "), std::string::npos);
         issued = report_file();
       },
       ESC});
  EXPECT_NE(issued.find("Purchase Order No"), std::string::npos) << issued;
  EXPECT_EQ(issued.find("IT1"), std::string::npos) << issued;
  EXPECT_NE(issued.find("9 New Wharf"), std::string::npos) << issued;
}

// The journal tells time to the second. A change that follows the document's unit of work in
// the same second, in a file that unit wrote, is still after the document; changes in files the
// unit did not write cannot be ordered against it and count as before it.
TEST_F(AsIssued, WithinTheDocumentsSecondWhatFollowsItsUnitInAFileItWroteIsTakenBack) {
  {
    files::Unit sale{files::INVOICE, files::INVITM, files::ITMMST};
    add_invoice(3, 21.65, 0, 0, [] { INV.SHPCD = "C1"; });
    add_invoice_line(3, "IT1", 2, 10.00);
    ITM.CDGRP = "IT1";
    ASSERT_EQ(files::ITMMST.get(ITM_KEY), 0);
    ITM.QTYBAL = ITM.QTYBAL - 2;
    ASSERT_EQ(files::ITMMST.put(), 0) << ERROR();
    ASSERT_EQ(sale.commit(), 0) << ERROR();
  }
  ITM.DESC1 = "Renamed again";
  ASSERT_EQ(files::ITMMST.put(), 0) << ERROR();
  INV.INVNO = 3;
  ASSERT_EQ(files::INVOICE.get(INV_NOKEY), 0);
  std::string issued;
  run([] { run_print_hook(PrintHook::INVOICE); }, {F7, [&] { issued = report_file(); }, ESC});
  EXPECT_NE(issued.find("Renamed item"), std::string::npos) << issued;
  EXPECT_EQ(issued.find("Renamed again"), std::string::npos) << issued;
  EXPECT_NE(issued.find("77 New Avenue"), std::string::npos) << "the customer as changed before:\n" << issued;
}

// From the invoice table: F2 on the invoice, the version as issued, and back in the table the
// screen is the table's as before and its keys go on from the invoice as before.
TEST_F(AsIssued, TheInvoiceTableGoesOnAsBeforeAfterAReprintAsIssued) {
  add_invoice(2, 5.00, 0, 0, [] { INV.SHPCD = "C1"; });
  std::vector<std::string> before, after;
  const auto screen_rows = [](std::vector<std::string>& rows) {
    rows.clear();
    for (int r = 1; r <= screen::ROWS; ++r) rows.push_back(screen::row_text(r));
  };
  std::string issued, next;
  run(INVTBL, {ENTER,  // in number order
               [&] { screen_rows(before); },
               F2, F7, [&] { issued = report_file(); }, ESC,
               [&] { screen_rows(after); },
               DOWN, F2, [&] { next = report_file(); }, ESC,
               ESC});
  EXPECT_NE(issued.find("1 Old Street"), std::string::npos) << issued;
  EXPECT_EQ(after, before);
  EXPECT_NE(next.find("Invoice No  :      2"), std::string::npos) << "the invoice after the first:\n" << next;
  EXPECT_TRUE(scratch_left().empty());
}

}  // namespace
