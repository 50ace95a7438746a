// A data file that fails to read in the middle of a report: the report stops with the stop
// message, and no total of the part that was read is printed as if it were the whole.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <fstream>
#include <ostream>
#include <functional>
#include <string>
#include <vector>

#include "files/dates.h"
#include "files/unit.h"
#include "masters_fixture.h"
#include "reports/business.h"
#include "reports/lists.h"

using namespace tillmora;
using namespace tillmora::testing;

// Defined in reports_business_test.cpp (the same test program).
namespace tillmora::testing {
void print_to_file();
std::vector<std::string> printed_lines();
std::string left(int width, const std::string& text);
int count_of(const std::vector<std::string>& lines, const std::string& text);
}  // namespace tillmora::testing

namespace {

constexpr int kDay = 82527;  // 12/10/26
constexpr int kRecords = 600;  // enough for the table to fill many pages

// Overwrites a page of the file's table in the middle of its leaf pages with junk, as a bad
// sector or a copy cut short would leave it, with the file closed.
void damage_middle(KeyedFile& f) {
  f.close();
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(f.file_name().c_str(), &db), SQLITE_OK);
  std::vector<int> leaves;
  sqlite3_stmt* st = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT pageno FROM dbstat WHERE name=?1 AND pagetype='leaf' ORDER BY pageno", -1,
                               &st, nullptr),
            SQLITE_OK)
      << sqlite3_errmsg(db);
  sqlite3_bind_text(st, 1, f.layout().name, -1, SQLITE_STATIC);
  while (sqlite3_step(st) == SQLITE_ROW) leaves.push_back(sqlite3_column_int(st, 0));
  sqlite3_finalize(st);
  int page_size = 0;
  ASSERT_EQ(sqlite3_prepare_v2(db, "PRAGMA page_size", -1, &st, nullptr), SQLITE_OK);
  if (sqlite3_step(st) == SQLITE_ROW) page_size = sqlite3_column_int(st, 0);
  sqlite3_finalize(st);
  sqlite3_close(db);
  ASSERT_GE(leaves.size(), 4u) << "the table fills a few pages";
  ASSERT_GT(page_size, 0);
  std::fstream file(f.file_name(), std::ios::in | std::ios::out | std::ios::binary);
  file.seekp(static_cast<std::streamoff>(leaves[leaves.size() / 2] - 1) * page_size);
  const std::string junk(static_cast<std::size_t>(page_size), '\xA5');
  file.write(junk.data(), static_cast<std::streamsize>(junk.size()));
  file.close();
  ASSERT_EQ(f.share(), 0) << ERROR();
}

std::string numbered(const char* stem, int i) {
  std::string s = std::to_string(i);
  return stem + std::string(4 - s.size(), '0') + s;
}

// kRecords records of `f`, record i made by fill(i) in the cleared buffer, in one unit of work.
void add_records(KeyedFile& f, const std::function<void(int)>& fill) {
  files::Unit unit{f};  // one commit for all
  for (int i = 1; i <= kRecords; ++i) {
    clear_record(f.layout(), f.record());
    fill(i);
    ASSERT_EQ(f.add(), 0) << ERROR();
  }
  ASSERT_EQ(unit.commit(), 0) << ERROR();
}

void add_items() {
  add_records(files::ITMMST, [](int i) {
    ITM.CDGRP = numbered("I", i);
    ITM.DESC1 = "Item with a long name " + std::to_string(i);
    ITM.QTYBAL = 1;
    ITM.RECNTCOST = 2;
  });
}
void add_invoices() {
  add_records(files::INVOICE, [](int i) {
    INV.INVNO = i;
    INV.DATE = kDay;
    INV.CSTCD = "C1";
    INV.INVAMT = 10;
    INV.CSTPURNO = "a long customer order number";
  });
}
void add_receipts() {
  add_records(files::RECD, [](int i) {
    REC.RECDNO = i;
    REC.DT = kDay;
    REC.INVNO = i;
    REC.AMTRECD = 5;
    REC.CHK_CASH = "C";
    REC.CSTCD = "C1";
  });
}
void add_lines() {
  add_records(files::INVITM, [](int i) {
    INI.INVNO = 1 + i / 10;
    INI.ITMCDGRP = numbered("I", i);
    INI.QTY = 1;
    INI.RATE = 3;
  });
}

struct FaultCase {
  const char* name;
  KeyedFile* file;
  std::function<void()> fill;
  void (*report)();
  std::vector<std::string> typed;  // the selection window, each entry followed by Enter
  const char* row_text;            // on each record's line
  const char* total_text;          // on the grand total only
};

void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.name; }

class ReportReadFault : public ProcedureTest, public ::testing::WithParamInterface<FaultCase> {
 protected:
  void SetUp() override {
    ProcedureTest::SetUp();
    print_to_file();
  }
};

TEST_P(ReportReadFault, StopsTheReportWithTheStopMessageAndNoTotal) {
  const FaultCase& c = GetParam();
  c.fill();
  damage_middle(*c.file);
  std::string message;
  const std::vector<std::string>& t = c.typed;
  ASSERT_EQ(t.size(), 2u);
  run(c.report, {t[0].c_str(), ENTER, t[1].c_str(), ENTER,
                 [&] {
                   EXPECT_TRUE(on_screen("Program Stop"));
                   message = row(12);
                 },
                 ENTER});  // carry on after the stop message
  EXPECT_FALSE(std::string(trim(message)).empty()) << "the stop message says why";
  EXPECT_FALSE(on_screen("Program Stop"));
  const auto lines = printed_lines();
  const int rows = count_of(lines, c.row_text);
  EXPECT_GT(rows, 0) << "what was read before the fault is printed";
  EXPECT_LT(rows, kRecords) << "the report stopped at the fault";
  EXPECT_EQ(count_of(lines, c.total_text), 0) << "no total of part of the file";
}

const std::string kAllItems[] = {left(12, "I0001"), left(12, "I0600")};

INSTANTIATE_TEST_SUITE_P(
    Reports, ReportReadFault,
    ::testing::Values(
        FaultCase{"StockStatus", &files::ITMMST, add_items, ITMSTAT, {kAllItems[0], kAllItems[1]}, "Item with a long",
                  "Total Stock Value"},
        FaultCase{"InvoicesByDate", &files::INVOICE, add_invoices, INVLSTDT,
                  {format_mmddyy(kDay), format_mmddyy(kDay)}, "12/10/26  ", "INVOICE AMOUNT"},
        FaultCase{"InvoicesByNumber", &files::INVITM, add_lines, INVLSTNO, {"1", "9999"}, "3.000",
                  "T O T A L S"},
        FaultCase{"ReceiptsByDay", &files::RECD, add_receipts, RECDRPT, {format_mmddyy(kDay), format_mmddyy(kDay)},
                  "5.00", "TOTAL   AMOUNT   RECEIVED"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
