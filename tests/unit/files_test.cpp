// The keyed-file contract: key order, empty keys, sequences at both ends, duplicates, error codes,
// damage detection and repair, on the SQLite files and on a PostgreSQL shop alike.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "files/records.h"
#include "files/settings.h"
#include "files/unit.h"
#include "support/backends.h"

using namespace tillmora;
using tillmora::testing::Backend;
using tillmora::testing::BackendDir;

namespace {

// The fixture on one backend: SQLite unless a parametrised fixture says otherwise.
class FilesBase : public ::testing::Test {
 protected:
  std::optional<BackendDir> dir;
  virtual Backend backend() const { return Backend::SQLITE; }
  void SetUp() override { dir.emplace(backend()); }
  // SQL that another program runs on a data file.
  void sql_tool(const std::string& file, const std::string& sql) { dir->sql_tool(file, sql); }
  // Reads, writes and walks customers through each key: every kind of statement of the layer.
  void use_every_statement();
  void open(KeyedFile& f) {
    ASSERT_EQ(f.share(), FILE_NOT_FOUND);
    ASSERT_EQ(f.create(), 0) << ERROR();
    ASSERT_EQ(f.share(), 0) << ERROR();
    ASSERT_EQ(f.storage(), backend() == Backend::POSTGRESQL ? Storage::POSTGRESQL : Storage::SQLITE);
  }
  void TearDown() override {
    for (KeyedFile* f : files::all())
      if (f->is_open()) f->close();
  }
  void add_customer(const char* cd, const char* type, const char* name = "") {
    CLEAR(CST);
    CST.CD = cd;
    CST.TYPE = type;
    CST.NAME = name;
    ASSERT_EQ(files::CSTMST.add(), 0) << cd << " " << ERROR();
  }
  // Codes read by a whole forward sequence through a key.
  std::vector<std::string> forward(const Key& key) {
    std::vector<std::string> out;
    key.file().set(key);
    while (key.file().next() == 0) out.push_back(CST.CD.trimmed());
    return out;
  }
  std::vector<std::string> backward(const Key& key) {
    std::vector<std::string> out;
    CLEAR(CST, 1);
    key.file().set(key, key);
    while (key.file().previous() == 0) out.push_back(CST.CD.trimmed());
    return out;
  }
};

// Cases that look at the SQLite files themselves.
class Files : public FilesBase {};

// Cases of a PostgreSQL shop alone.
class ServerFiles : public FilesBase {
 protected:
  Backend backend() const override { return Backend::POSTGRESQL; }
};

// The contract, on both backends.
class AnyFiles : public FilesBase, public ::testing::WithParamInterface<Backend> {
 protected:
  Backend backend() const override { return GetParam(); }
};
INSTANTIATE_TEST_SUITE_P(Backends, AnyFiles, TILLMORA_BOTH_BACKENDS, tillmora::testing::backend_param_name<::testing::TestParamInfo<Backend>>);

using V = std::vector<std::string>;

TEST_P(AnyFiles, KeysOrderByEveryComponentWithoutRegardToCase) {
  open(files::CSTMST);
  add_customer("b2", "ret");
  add_customer("A1", "WHO");
  add_customer("a3", "RET");
  add_customer("C0", "ret");
  add_customer("B1", "Who");
  EXPECT_EQ(forward(CST_KEY), (V{"A1", "a3", "B1", "b2", "C0"}));
  // Type first, then code; the record keeps the case that was typed.
  EXPECT_EQ(forward(CST_TYPEKEY), (V{"a3", "b2", "C0", "A1", "B1"}));
  EXPECT_EQ(backward(CST_TYPEKEY), (V{"B1", "A1", "C0", "b2", "a3"}));
  CST.CD = "A3";
  ASSERT_EQ(files::CSTMST.get(CST_KEY), 0);
  EXPECT_EQ(CST.CD.trimmed(), "a3");
}

TEST_P(AnyFiles, UniqueKeysDifferingOnlyInCaseAreDuplicates) {
  open(files::CSTMST);
  add_customer("abc", "T");
  CLEAR(CST);
  CST.CD = "ABC";
  EXPECT_EQ(files::CSTMST.add(), DUPLICATE_KEY);
  EXPECT_EQ(ERROR(), "CREATES DUPLICATE KEY");
  EXPECT_EQ(files::CSTMST.records(CST_KEY), 1);
  // A rewrite that would repeat another record's unique value is refused too, and changes nothing.
  add_customer("XYZ", "T");
  CST.CD = "Abc";
  EXPECT_EQ(files::CSTMST.put(), DUPLICATE_KEY);
  CST.CD = "XYZ";
  EXPECT_EQ(files::CSTMST.get(CST_KEY), 0);
}

TEST_P(AnyFiles, EmptyKeyValuesAreAcceptedAndLeftOutOfSequencesAndCounts) {
  open(files::CSTMST);
  add_customer("", "");
  add_customer("", "");  // two empty values of a unique key: neither is in the key
  add_customer("K1", "");
  EXPECT_EQ(files::CSTMST.records(CST_KEY), 1);
  EXPECT_EQ(files::CSTMST.records(CST_TYPEKEY), 1);  // (blank, K1) is not entirely empty
  EXPECT_EQ(forward(CST_KEY), (V{"K1"}));
  CLEAR(CST);
  EXPECT_EQ(files::CSTMST.get(CST_KEY), RECORD_NOT_FOUND);
  // Both records are still there by number.
  EXPECT_EQ(files::CSTMST.get(1), 0);
  EXPECT_EQ(files::CSTMST.get(2), 0);
  // Giving one a code puts it into the key.
  CST.CD = "K0";
  ASSERT_EQ(files::CSTMST.put(), 0);
  EXPECT_EQ(files::CSTMST.records(CST_KEY), 2);
  EXPECT_EQ(forward(CST_KEY), (V{"K0", "K1"}));
}

TEST_P(AnyFiles, PaymentKeyKeepsAPaymentNumberedZeroFirst) {
  open(files::PAYMENT);
  for (int no : {5, 0, 3}) {
    CLEAR(PAY);
    PAY.PAYNO = no;
    ASSERT_EQ(files::PAYMENT.add(), 0);
  }
  EXPECT_EQ(files::PAYMENT.records(PAY_KEY), 3);
  EXPECT_EQ(files::PAYMENT.records(PAY_PAYKEY1), 0);  // every PURNO is 0: entirely empty
  std::vector<int> seen;
  files::PAYMENT.set(PAY_KEY);
  while (files::PAYMENT.next() == 0) seen.push_back(PAY.PAYNO);
  EXPECT_EQ(seen, (std::vector<int>{0, 3, 5}));
}

TEST_P(AnyFiles, NegativeNumbersSortBelowPositiveOnes) {
  open(files::INVOICE);
  for (int no : {7, -2, 0, 100000, -40000}) {
    CLEAR(INV);
    INV.INVNO = no;
    INV.CSTCD = "C";
    ASSERT_EQ(files::INVOICE.add(), 0);
  }
  std::vector<int> seen;
  files::INVOICE.set(INV_CSTKEY);
  while (files::INVOICE.next() == 0) seen.push_back(INV.INVNO);
  EXPECT_EQ(seen, (std::vector<int>{-40000, -2, 0, 7, 100000}));
}

class SequenceBase : public FilesBase {
 protected:
  void SetUp() override {
    FilesBase::SetUp();
    open(files::CSTMST);
    for (const char* cd : {"A", "B", "C", "D", "E", "F", "G", "H", "I", "J"}) add_customer(cd, "T");
  }
  std::string read_next() { return files::CSTMST.next() == 0 ? CST.CD.trimmed() : "33"; }
  std::string read_prev() { return files::CSTMST.previous() == 0 ? CST.CD.trimmed() : "33"; }
};

class Sequence : public SequenceBase, public ::testing::WithParamInterface<Backend> {
 protected:
  Backend backend() const override { return GetParam(); }
};
INSTANTIATE_TEST_SUITE_P(Backends, Sequence, TILLMORA_BOTH_BACKENDS, tillmora::testing::backend_param_name<::testing::TestParamInfo<Backend>>);

TEST_P(Sequence, PreviousRightAfterSetFailsAndKeepsTheBuffer) {
  CST.CD = "kept";
  files::CSTMST.set(CST_KEY);
  EXPECT_EQ(files::CSTMST.previous(), RECORD_NOT_AVAILABLE);
  EXPECT_EQ(ERROR(), "RECORD NOT AVAILABLE");
  EXPECT_EQ(CST.CD.trimmed(), "kept");
  EXPECT_EQ(read_next(), "A");
}

TEST_P(Sequence, SetBeyondEveryKeyLeavesNothingToRead) {
  CST.CD = "ZZ";
  files::CSTMST.set(CST_KEY, CST_KEY);
  EXPECT_TRUE(files::CSTMST.eof());
  EXPECT_EQ(files::CSTMST.next(), RECORD_NOT_AVAILABLE);
  EXPECT_EQ(read_prev(), "J");  // the locator's "last record" case
}

TEST_P(Sequence, SetAtAValueReadsTheFirstRecordAtOrAfterIt) {
  CST.CD = "c";
  files::CSTMST.set(CST_KEY, CST_KEY);
  EXPECT_EQ(read_next(), "C");
  CST.CD = "CA";
  files::CSTMST.set(CST_KEY, CST_KEY);
  EXPECT_EQ(read_next(), "D");
  files::CSTMST.set(CST_KEY, CST_KEY);
  EXPECT_EQ(read_prev(), "C");
}

TEST_P(Sequence, NextAndPreviousStepFromTheCurrentRecord) {
  files::CSTMST.set(CST_KEY);
  EXPECT_EQ(read_next(), "A");
  EXPECT_EQ(read_next(), "B");
  EXPECT_EQ(read_next(), "C");
  EXPECT_EQ(read_prev(), "B");
  EXPECT_EQ(read_prev(), "A");
  EXPECT_TRUE(files::CSTMST.bof());
  EXPECT_EQ(read_prev(), "33");
  // Having failed to go back, the sequence stands before the first record.
  EXPECT_EQ(read_next(), "A");
  EXPECT_TRUE(files::CSTMST.bof());  // standing on the first record
  EXPECT_EQ(read_next(), "B");
  EXPECT_FALSE(files::CSTMST.bof());
}

TEST_P(Sequence, EndsOfTheKey) {
  files::CSTMST.set(CST_KEY);
  for (int i = 0; i < 10; ++i) read_next();
  EXPECT_TRUE(files::CSTMST.eof());
  EXPECT_EQ(read_next(), "33");
  EXPECT_EQ(CST.CD.trimmed(), "J");
  // Having failed to go on, the sequence stands after the last record.
  EXPECT_EQ(read_prev(), "J");
}

TEST_P(Sequence, AfterSetAtAValueSkipCountsFromTheRecordBelowIt) {
  // A table rebuilding its page around a record it has just written: the record lands on the
  // page's second row.
  CST.CD = "E";
  files::CSTMST.set(CST_KEY, CST_KEY);
  files::CSTMST.skip(-1);
  EXPECT_EQ(read_next(), "D");
  CST.CD = "A";
  files::CSTMST.set(CST_KEY, CST_KEY);
  files::CSTMST.skip(-1);
  EXPECT_EQ(read_next(), "A");  // the first record of the file heads the page
  CST.CD = "E";
  files::CSTMST.set(CST_KEY, CST_KEY);
  files::CSTMST.skip(2);
  EXPECT_EQ(read_next(), "G");
}

struct SkipCase {
  const char* name;
  int before;  // NEXTs after SET(key) (-1: SET only)
  int skip;
  const char* then_next;
  bool eof;
};

class Skip : public SequenceBase, public ::testing::WithParamInterface<std::tuple<Backend, SkipCase>> {
 protected:
  Backend backend() const override { return std::get<0>(GetParam()); }
};

TEST_P(Skip, MovesByWholeRecords) {
  const SkipCase& c = std::get<1>(GetParam());
  files::CSTMST.set(CST_KEY);
  for (int i = 0; i < c.before; ++i) read_next();
  ASSERT_EQ(files::CSTMST.skip(c.skip), 0);
  EXPECT_EQ(files::CSTMST.eof(), c.eof) << c.name;
  EXPECT_EQ(read_next(), c.then_next) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Skip,
    ::testing::Combine(TILLMORA_BOTH_BACKENDS, ::testing::Values(
        SkipCase{"forward from the start", 0, 3, "D", false},
        SkipCase{"backwards from the start counts from the end", 0, -3, "H", false},
        SkipCase{"the last page from the start", 0, -6, "E", false},
        SkipCase{"backwards from the start past the beginning", 0, -20, "A", false},
        SkipCase{"forward past the end", 2, 20, "33", true},
        SkipCase{"to the last record", 2, 8, "33", true},
        SkipCase{"back from a record", 5, -2, "D", false},
        SkipCase{"back to before the first", 5, -5, "A", false},
        SkipCase{"back past the first", 5, -9, "A", false})),
    [](const auto& info) {
      std::string n = std::string(tillmora::testing::backend_name(std::get<0>(info.param))) + "_" + std::get<1>(info.param).name;
      for (char& ch : n)
        if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
      return n;
    });

// The page rebuild of a browse table, as the tables do it, on the file's own operations.
std::vector<std::string> rebuild_page(int rows) {
  std::vector<std::string> page;
  files::CSTMST.skip(rows - 1);
  if (files::CSTMST.eof()) {
    files::CSTMST.set(CST_KEY);
    files::CSTMST.skip(-rows);
  } else {
    files::CSTMST.skip(-(rows - 1));
  }
  for (int i = 1; i <= rows && !files::CSTMST.eof(); ++i) {
    if (files::CSTMST.next() != 0) break;
    page.push_back(CST.CD.trimmed());
  }
  return page;
}

TEST_P(Sequence, BrowsePagesFromTheKeysOperations) {
  files::CSTMST.set(CST_KEY);
  EXPECT_EQ(rebuild_page(6), (V{"A", "B", "C", "D", "E", "F"}));
  // Next page from the record after the last shown: the page would not be full, so the last
  // six records are shown.
  EXPECT_EQ(rebuild_page(6), (V{"E", "F", "G", "H", "I", "J"}));
  // Up on the top row: back over the page, read the previous record, forward again.
  files::CSTMST.skip(-5);
  EXPECT_EQ(read_prev(), "D");
  files::CSTMST.skip(5);
  EXPECT_EQ(read_next(), "J");
  // Picking "C": read it, step back one, rebuild: C heads the page.
  CST.CD = "C";
  files::CSTMST.set(CST_KEY, CST_KEY);
  read_next();
  files::CSTMST.skip(-1);
  EXPECT_EQ(rebuild_page(6), (V{"C", "D", "E", "F", "G", "H"}));
}

// A long random walk of SET, NEXT, PREVIOUS, SKIP, EOF and BOF over a file larger than the
// read-ahead, against a model that counts positions: the index of the record the sequence stands
// on, -1 before the first record, n after the last.
TEST_P(AnyFiles, SequencesAgreeWithCountingOverALargeFile) {
  open(files::CSTMST);
  const int n = 3000;
  auto code = [](int i) {
    char cd[16];
    std::snprintf(cd, sizeof cd, "C%04d", i);
    return std::string(cd);
  };
  for (int i = 0; i < n; ++i) add_customer(code(i).c_str(), "T");
  enum Mode { NORMAL, START, AT_VALUE };
  std::mt19937 rng(1234);
  int pos = -1;
  Mode mode = START;
  files::CSTMST.set(CST_KEY);
  for (int op = 0; op < 6000; ++op) {
    switch (rng() % 7) {
      case 0: {  // NEXT
        int got = files::CSTMST.next();
        if (pos + 1 < n) {
          ASSERT_EQ(got, 0) << op;
          ++pos;
          ASSERT_EQ(CST.CD.trimmed(), code(pos)) << op;
        } else {
          ASSERT_EQ(got, RECORD_NOT_AVAILABLE) << op;
          pos = n;
        }
        mode = NORMAL;
        break;
      }
      case 1: {  // PREVIOUS
        int got = files::CSTMST.previous();
        int want = mode == START ? -1 : mode == AT_VALUE ? pos : pos - 1;
        if (want >= 0) {
          ASSERT_EQ(got, 0) << op;
          ASSERT_EQ(CST.CD.trimmed(), code(want)) << op;
        } else {
          ASSERT_EQ(got, RECORD_NOT_AVAILABLE) << op;
        }
        pos = want < 0 ? -1 : want;
        mode = NORMAL;
        break;
      }
      case 2: {  // SKIP by a small or a large count
        int k = static_cast<int>(rng() % (op % 2 ? 40 : 900)) - (op % 2 ? 20 : 450);
        ASSERT_EQ(files::CSTMST.skip(k), 0);
        if (k == 0) break;
        if (k < 0 && mode == START) pos = n - 1;
        pos += k;
        if (pos >= n) pos = n;
        if (pos < -1) pos = -1;
        mode = NORMAL;
        break;
      }
      case 3:
        ASSERT_EQ(files::CSTMST.eof(), pos + 1 >= n) << op;
        break;
      case 4: {
        bool want = mode == START ? true : mode == AT_VALUE ? pos < 0 : pos <= 0;
        ASSERT_EQ(files::CSTMST.bof(), want) << op;
        break;
      }
      case 5:
        files::CSTMST.set(CST_KEY);
        pos = -1;
        mode = START;
        break;
      case 6: {
        int v = static_cast<int>(rng() % (n + 10));
        CST.CD = code(v);
        files::CSTMST.set(CST_KEY, CST_KEY);
        pos = std::min(v, n) - 1;  // standing on the last record below the value
        mode = AT_VALUE;
        break;
      }
    }
  }
}

TEST_P(AnyFiles, FourRecordsFillFourRowsOfAPage) {
  open(files::CSTMST);
  for (const char* cd : {"A", "B", "C", "D"}) add_customer(cd, "");
  files::CSTMST.set(CST_KEY);
  EXPECT_EQ(rebuild_page(6), (V{"A", "B", "C", "D"}));
}

TEST_P(AnyFiles, DuplicatesKeepOneStableOrderBothWays) {
  open(files::SLSMST);
  for (const char* name : {"first", "second", "third"}) {
    CLEAR(SLM);
    SLM.CD = "JS";
    SLM.NM = name;
    ASSERT_EQ(files::SLSMST.add(), 0);  // the salesperson key allows duplicates
  }
  std::vector<std::string> fwd, back;
  files::SLSMST.set(SLM_KEY);
  while (files::SLSMST.next() == 0) fwd.push_back(SLM.NM.trimmed());
  while (files::SLSMST.previous() == 0) back.push_back(SLM.NM.trimmed());
  EXPECT_EQ(fwd, (V{"first", "second", "third"}));
  EXPECT_EQ(back, (V{"third", "second", "first"}));
  SLM.CD = "js";
  ASSERT_EQ(files::SLSMST.get(SLM_KEY), 0);
  EXPECT_EQ(SLM.NM.trimmed(), "first");
}

TEST_P(AnyFiles, DuplicateTestsUniqueKeysAgainstOtherRecords) {
  open(files::VNDITM);
  CLEAR(VNI);
  VNI.VNDCD = "V1";
  VNI.ITMCDGRP = "ITEM1";
  ASSERT_EQ(files::VNDITM.add(), 0);
  EXPECT_FALSE(files::VNDITM.duplicate());  // the current record itself, unchanged
  int32_t first = files::VNDITM.pointer();
  VNI.VNDCD = "V2";
  EXPECT_FALSE(files::VNDITM.duplicate());
  ASSERT_EQ(files::VNDITM.add(), 0);
  ASSERT_EQ(files::VNDITM.get(first), 0);
  VNI.VNDCD = "v2";  // now repeats the second record's pair, whatever the case
  EXPECT_TRUE(files::VNDITM.duplicate());
  EXPECT_EQ(files::VNDITM.put(), DUPLICATE_KEY);
}

TEST_P(AnyFiles, OperationsOnAClosedFileReportFileNotOpen) {
  EXPECT_EQ(files::TAXMST.get(1), FILE_NOT_OPEN);
  EXPECT_EQ(ERROR(), "FILE NOT OPEN");
  EXPECT_EQ(files::TAXMST.add(), FILE_NOT_OPEN);
}

TEST_P(AnyFiles, PutAndDeleteWithoutACurrentRecordReport33) {
  open(files::TAXMST);
  EXPECT_EQ(files::TAXMST.put(), RECORD_NOT_AVAILABLE);
  EXPECT_EQ(files::TAXMST.erase(), RECORD_NOT_AVAILABLE);
  CLEAR(TAX);
  TAX.CD = "01";
  ASSERT_EQ(files::TAXMST.add(), 0);
  ASSERT_EQ(files::TAXMST.erase(), 0);
  EXPECT_EQ(files::TAXMST.put(), RECORD_NOT_AVAILABLE);
  EXPECT_EQ(files::TAXMST.get(1), RECORD_NOT_FOUND);
  EXPECT_EQ(files::TAXMST.records(TAX_KEY), 0);
}

TEST_P(AnyFiles, RecordNumbersStartAtOneAndAreNeverReused) {
  open(files::TAXMST);
  CLEAR(TAX);
  TAX.CD = "01";
  ASSERT_EQ(files::TAXMST.add(), 0);
  EXPECT_EQ(files::TAXMST.pointer(), 1);
  ASSERT_EQ(files::TAXMST.erase(), 0);
  TAX.CD = "02";
  ASSERT_EQ(files::TAXMST.add(), 0);
  EXPECT_EQ(files::TAXMST.pointer(), 2);
}

// The first row of a query, each column as SQL shows it as text, read as any SQL tool would.
std::vector<std::string> tool_row(const std::string& schema, KeyedFile& f, const std::string& sql);

TEST_P(AnyFiles, FieldsRoundTripThroughThePublicSchema) {
  open(files::ITMMST);
  CLEAR(ITM);
  ITM.CDGRP = "PCSCcode0001";
  ITM.DESC1 = "Caf\x82 cr\x8Ame";  // code page 437 accents
  ITM.QTYBAL = -3;
  ITM.RATE = 12.345;
  ITM.DISC = 999.99;
  ITM.SERIAL = "Y";
  ASSERT_EQ(files::ITMMST.add(), 0);
  ITMRecord saved = ITM;
  CLEAR(ITM);
  ASSERT_EQ(files::ITMMST.get(1), 0);
  EXPECT_TRUE(ITM == saved);
  EXPECT_EQ(ITM.PC.str(), "PC");
  EXPECT_EQ(ITM.CD.str(), "code0001");
  EXPECT_DOUBLE_EQ(ITM.RATE, 12.35);
  // The columns are readable with any SQL tool: UTF-8 text without trailing blanks, numbers.
  const std::vector<std::string> row =
      tool_row(dir->schema(), files::ITMMST, "SELECT PC, SC, CD, DESC1, QTYBAL, RATE, SERIAL, UNIT FROM ITMMST WHERE RECNO=1");
  EXPECT_EQ(row, (V{"PC", "SC", "code0001", "Caf\xC3\xA9 cr\xC3\xA8me", "-3", "12.35", "Y", ""}));
}

std::vector<std::string> tool_row(const std::string& schema, KeyedFile& f, const std::string& sql) {
  std::vector<std::string> out;
  if (f.storage() == Storage::SQLITE) {
    sqlite3_stmt* st = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(f.db(), sql.c_str(), -1, &st, nullptr), SQLITE_OK) << sql;
    if (st && sqlite3_step(st) == SQLITE_ROW)
      for (int c = 0; c < sqlite3_column_count(st); ++c)
        out.emplace_back(sqlite3_column_text(st, c) ? reinterpret_cast<const char*>(sqlite3_column_text(st, c)) : "");
    sqlite3_finalize(st);
    return out;
  }
  PGconn* c = PQconnectdb(tillmora::testing::test_postgres());
  PGresult* r = PQexec(c, ("SET search_path TO " + schema + "; " + sql).c_str());
  EXPECT_EQ(PQresultStatus(r), PGRES_TUPLES_OK) << PQerrorMessage(c);
  if (PQntuples(r) > 0)
    for (int col = 0; col < PQnfields(r); ++col) out.emplace_back(PQgetvalue(r, 0, col));
  PQclear(r);
  PQfinish(c);
  return out;
}

TEST_F(Files, ClearFillsLowestAndHighestValues) {
  CLEAR(INV, -1);
  EXPECT_EQ(INV.INVNO, INT32_MIN);
  EXPECT_LT(INV.INVAMT, -9999999.0);
  EXPECT_EQ(INV.CSTCD[0], '\0');
  CLEAR(INV, 1);
  EXPECT_EQ(INV.INVNO, INT32_MAX);
  EXPECT_DOUBLE_EQ(INV.INVAMT, 9999999.99);
  CLEAR(INV);
  EXPECT_EQ(INV.INVNO, 0);
  EXPECT_TRUE(INV.CSTCD.blank());
}

// Every statement the layer prepared while it read, wrote and walked the file through each key
// seeks on an index: none scans the table or sorts in a temporary tree.
void FilesBase::use_every_statement() {
  open(files::CSTMST);
  for (const char* cd : {"A", "B", "C", "D"}) add_customer(cd, "T");
  for (const Key* key : {&CST_KEY, &CST_TYPEKEY}) {
    forward(*key);
    backward(*key);
    CST.CD = "B";
    CST.TYPE = "T";
    ASSERT_EQ(files::CSTMST.get(*key), 0) << ERROR();
    key->file().set(*key, *key);
    ASSERT_EQ(files::CSTMST.skip(1), 0);
    files::CSTMST.records(*key);
  }
  CST.CD = "B";
  ASSERT_EQ(files::CSTMST.get(CST_KEY), 0);
  files::CSTMST.hold();
  ASSERT_EQ(files::CSTMST.get(CST_KEY), 0);
  CST.NAME = "changed";
  ASSERT_EQ(files::CSTMST.put(), 0) << ERROR();
  EXPECT_FALSE(files::CSTMST.duplicate());
  ASSERT_EQ(files::CSTMST.get(files::CSTMST.pointer()), 0);
  ASSERT_EQ(files::CSTMST.erase(), 0) << ERROR();
}

TEST_F(Files, TheLayersStatementsSeekOnTheKeyIndexes) {
  use_every_statement();
  sqlite3* db = files::CSTMST.db();
  int checked = 0;
  for (sqlite3_stmt* st = sqlite3_next_stmt(db, nullptr); st; st = sqlite3_next_stmt(db, st)) {
    const std::string sql = sqlite3_sql(st);
    if (sql.find("CSTMST") == std::string::npos || sql.rfind("INSERT", 0) == 0) continue;
    sqlite3_stmt* plan_st = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, ("EXPLAIN QUERY PLAN " + sql).c_str(), -1, &plan_st, nullptr), SQLITE_OK) << sql;
    std::string plan;
    while (sqlite3_step(plan_st) == SQLITE_ROW) plan += reinterpret_cast<const char*>(sqlite3_column_text(plan_st, 3)) + std::string("; ");
    sqlite3_finalize(plan_st);
    ++checked;
    EXPECT_EQ(plan.find("SCAN CSTMST;"), std::string::npos) << sql << ": " << plan;
    EXPECT_EQ(plan.find("TEMP B-TREE"), std::string::npos) << sql << ": " << plan;
  }
  EXPECT_GT(checked, 6) << "the layer's statements were found on the file's connection";
}

TEST_F(ServerFiles, TheLayersStatementsSeekOnTheKeyIndexes) {
  use_every_statement();
  const std::vector<std::string> plans = files::testing::server_plans(files::CSTMST);
  int checked = 0;
  for (const std::string& plan : plans) {
    if (plan.find("\"cstmst\"") == std::string::npos) continue;
    ++checked;
    EXPECT_EQ(plan.find("Seq Scan on cstmst"), std::string::npos) << plan;
    EXPECT_EQ(plan.find("Sort"), std::string::npos) << plan;
  }
  EXPECT_GT(checked, 6) << "the layer's statements were found on the file's connection";
}

// ---------------------------------------------------------------------------------------------
// Damage.

TEST_P(AnyFiles, AMissingKeyIndexGives46AndBuildRepairsIt) {
  open(files::CSTMST);
  add_customer("A", "T");
  add_customer("B", "T");
  files::CSTMST.close();
  sql_tool("CSTMST.DAT", "DROP INDEX CSTMST_TYPEKEY");
  EXPECT_EQ(files::CSTMST.share(), KEY_FILE_MUST_BE_REBUILT);
  EXPECT_EQ(ERROR(), "KEY FILE MUST BE REBUILT");
  ASSERT_TRUE(files::CSTMST.is_open());
  ASSERT_EQ(files::CSTMST.build(), 0) << ERROR();
  files::CSTMST.close();
  ASSERT_EQ(files::CSTMST.share(), 0);
  EXPECT_EQ(forward(CST_TYPEKEY), (V{"A", "B"}));
}

TEST_P(AnyFiles, RowsWrittenByAnotherProgramMakeTheKeysStaleUntilRebuilt) {
  open(files::CSTMST);
  add_customer("A", "T");
  files::CSTMST.close();
  sql_tool("CSTMST.DAT", "INSERT INTO CSTMST(CD, TYPE, NAME) VALUES('b', 'T', 'from a tool');"
                         "UPDATE CSTMST SET CD='Z' WHERE CD='A'");
  EXPECT_EQ(files::CSTMST.share(), KEY_FILE_MUST_BE_REBUILT);
  ASSERT_EQ(files::CSTMST.build(), 0);
  EXPECT_EQ(forward(CST_KEY), (V{"b", "Z"}));
  EXPECT_EQ(files::CSTMST.records(CST_KEY), 2);
  files::CSTMST.close();
  EXPECT_EQ(files::CSTMST.share(), 0);
}

// Another program stored a record under the largest record number: adds go on with the numbers
// that are still free, and the record at the top stays readable.
TEST_P(AnyFiles, AddsGoOnBelowARecordNumberedAtTheTop) {
  open(files::CSTMST);
  add_customer("A", "T");
  add_customer("B", "T");
  add_customer("C", "T");
  CST.CD = "B";
  ASSERT_EQ(files::CSTMST.get(CST_KEY), 0);
  ASSERT_EQ(files::CSTMST.erase(), 0);
  files::CSTMST.close();
  sql_tool("CSTMST.DAT", "INSERT INTO CSTMST(RECNO, CD, TYPE) VALUES(2147483647, 'TOP', 'T')");
  ASSERT_EQ(files::CSTMST.share(), KEY_FILE_MUST_BE_REBUILT);
  ASSERT_EQ(files::CSTMST.build(), 0) << ERROR();
  add_customer("D", "T");
  EXPECT_EQ(files::CSTMST.pointer(), 2);
  add_customer("E", "T");
  EXPECT_EQ(files::CSTMST.pointer(), 4);
  ASSERT_EQ(files::CSTMST.get(2147483647), 0);
  EXPECT_EQ(CST.CD.trimmed(), "TOP");
  EXPECT_EQ(forward(CST_KEY), (V{"A", "C", "D", "E", "TOP"}));
}

// A whole number that another program stored beyond what the field holds reads as the nearest
// end, and its key entry agrees with what the record reads.
TEST_P(AnyFiles, ALongBeyondItsRangeReadsAndKeysAsTheNearestEnd) {
  open(files::INVOICE);
  files::INVOICE.close();
  sql_tool("INVOICE.DAT", "INSERT INTO INVOICE(INVNO, CSTCD) VALUES(4294967301, 'BIG');"
                          "INSERT INTO INVOICE(INVNO, CSTCD) VALUES(-4294967301, 'SMALL');"
                          "INSERT INTO INVOICE(INVNO, CSTCD) VALUES(5, 'FIVE')");
  ASSERT_EQ(files::INVOICE.share(), KEY_FILE_MUST_BE_REBUILT);
  ASSERT_EQ(files::INVOICE.build(), 0) << ERROR();
  struct Case {
    int32_t no;
    const char* cst;
  };
  for (Case c : {Case{INT32_MAX, "BIG"}, Case{INT32_MIN, "SMALL"}, Case{5, "FIVE"}}) {
    CLEAR(INV);
    INV.INVNO = c.no;
    ASSERT_EQ(files::INVOICE.get(INV_NOKEY), 0) << c.no;
    EXPECT_EQ(INV.CSTCD.trimmed(), c.cst);
    EXPECT_EQ(static_cast<int32_t>(INV.INVNO), c.no);
  }
}

TEST_P(AnyFiles, BuildKeepsRecordsThatRepeatAUniqueValueOutOfThatKeyOnly) {
  open(files::CSTMST);
  add_customer("A", "T");
  files::CSTMST.close();
  sql_tool("CSTMST.DAT", "INSERT INTO CSTMST(CD, TYPE) VALUES('a', 'U')");
  EXPECT_EQ(files::CSTMST.share(), KEY_FILE_MUST_BE_REBUILT);
  ASSERT_EQ(files::CSTMST.build(), 0) << ERROR();
  EXPECT_EQ(files::CSTMST.records(CST_KEY), 1);
  EXPECT_EQ(files::CSTMST.records(CST_TYPEKEY), 2);
  EXPECT_EQ(files::CSTMST.get(2), 0);
  EXPECT_EQ(CST.TYPE.trimmed(), "U");
}

TEST_F(Files, ADamagedOrForeignFileGives36) {
  {
    std::ofstream("CSTMST.DAT") << "this is not a data file at all, just some text";
  }
  EXPECT_EQ(files::CSTMST.share(), INVALID_DATA_FILE);
  EXPECT_EQ(ERROR(), "INVALID DATA FILE");
  EXPECT_FALSE(files::CSTMST.is_open());
  // An SQLite database of someone else's.
  sql_tool("TAXMST.DAT", "CREATE TABLE other(x)");
  EXPECT_EQ(files::TAXMST.share(), INVALID_DATA_FILE);
  // One of ours whose table lacks a field.
  open(files::SLSMST);
  files::SLSMST.close();
  sql_tool("SLSMST.DAT", "ALTER TABLE SLSMST DROP COLUMN NM");
  EXPECT_EQ(files::SLSMST.share(), INVALID_DATA_FILE);
}

TEST_P(AnyFiles, CreateRefusesToReplaceAnExistingFile) {
  open(files::TAXMST);
  CLEAR(TAX);
  TAX.CD = "01";
  ASSERT_EQ(files::TAXMST.add(), 0);
  files::TAXMST.close();
  EXPECT_EQ(files::TAXMST.create(), FILE_EXISTS);
  ASSERT_EQ(files::TAXMST.share(), 0);
  EXPECT_EQ(files::TAXMST.records(TAX_KEY), 1);
}

// On the server: a shop's table that is missing, lacks a field's column or is not one of ours.
TEST_F(ServerFiles, AMissingTableOrColumnGives36) {
  open(files::SLSMST);
  files::SLSMST.close();
  sql_tool("SLSMST.DAT", "ALTER TABLE SLSMST DROP COLUMN NM");
  EXPECT_EQ(files::SLSMST.share(), INVALID_DATA_FILE);
  EXPECT_EQ(ERROR(), "INVALID DATA FILE");
  EXPECT_FALSE(files::SLSMST.is_open());
  open(files::TAXMST);
  files::TAXMST.close();
  sql_tool("TAXMST.DAT", "DROP TABLE TAXMST");
  EXPECT_EQ(files::TAXMST.share(), INVALID_DATA_FILE);
  sql_tool("CSTTYP.DAT", "CREATE TABLE CSTTYP(x integer)");
  EXPECT_EQ(files::CSTTYP.share(), INVALID_DATA_FILE);
  EXPECT_EQ(files::CSTTYP.create(), FILE_EXISTS);
}

// A tool that moves a shop opens files of both kinds in one process, choosing for each open.
TEST_F(ServerFiles, OneProcessOpensFilesOfADataDirectoryAndOfAShop) {
  std::filesystem::remove("tillmora.conf");  // the data directory's own files, by default
  ASSERT_EQ(files::CSTMST.create(), 0);
  ASSERT_EQ(files::CSTMST.share(), 0);
  add_customer("A1", "T", "on the disk");
  add_customer("B2", "T", "on the disk");
  KeyedFile on_server(files::CSTMST.layout(), files::CSTMST.record());
  files::use_database(tillmora::testing::test_postgres(), dir->schema());
  ASSERT_EQ(on_server.create(), 0) << ERROR();
  ASSERT_EQ(on_server.share(), 0) << ERROR();
  open(files::TAXMST);
  files::use_settings();
  EXPECT_EQ(files::CSTMST.storage(), Storage::SQLITE);
  EXPECT_EQ(on_server.storage(), Storage::POSTGRESQL);
  EXPECT_EQ(on_server.db(), nullptr);
  files::CSTMST.set(CST_KEY);
  while (files::CSTMST.next() == 0) ASSERT_EQ(on_server.add(), 0) << ERROR();
  EXPECT_EQ(on_server.records(CST_KEY), 2);
  EXPECT_EQ(tool_row(dir->schema(), on_server, "SELECT CD, NAME FROM CSTMST WHERE RECNO=2"), (V{"B2", "on the disk"}));
  // A unit commits in one database.
  files::Unit unit{files::CSTMST, files::TAXMST};
  EXPECT_EQ(unit.status(), FILE_SYSTEM_ERROR);
  CLEAR(TAX);
  EXPECT_EQ(files::TAXMST.add(), FILE_SYSTEM_ERROR);
  EXPECT_EQ(ERROR(), "FILES OF TWO DATABASES IN ONE UNIT OF WORK");
  on_server.close();
}

// The schema's name comes from the settings: whatever it holds, it names a schema and changes no SQL.
TEST_F(ServerFiles, AnyShopNameIsOnlyAName) {
  const std::string shop = "Shop \"x\"; DROP TABLE tillmora_layout; --'" + dir->schema();
  auto quoted = [](std::string n) {
    std::string q = "\"";
    for (char c : n) q += c == '"' ? std::string("\"\"") : std::string(1, c);
    return q + "\"";
  };
  files::use_database(tillmora::testing::test_postgres(), shop);
  open(files::TAXMST);
  CLEAR(TAX);
  TAX.CD = "T1";
  ASSERT_EQ(files::TAXMST.add(), 0) << ERROR();
  files::TAXMST.close();
  ASSERT_EQ(files::TAXMST.share(), 0) << ERROR();
  EXPECT_EQ(files::TAXMST.records(TAX_KEY), 1);
  files::TAXMST.close();
  files::use_settings();
  EXPECT_EQ(tillmora::testing::tool_value("", "SELECT count(*) FROM " + quoted(shop) + ".taxmst"), "1");
  tillmora::testing::test_postgres_exec("DROP SCHEMA " + quoted(shop) + " CASCADE");
}

// A shop whose server cannot be reached says so, without the connection string (which may hold
// a password); nothing is made in the data directory.
TEST_F(Files, AServerThatCannotBeReachedIsToldPlainly) {
  { std::ofstream("tillmora.conf") << "database = host=/nonexistent/socket dbname=shop user=till password=S3cret\n"; }
  EXPECT_EQ(files::CSTMST.share(), FILE_SYSTEM_ERROR);
  EXPECT_EQ(ERROR().rfind("DATABASE NOT AVAILABLE: ", 0), 0u) << ERROR();
  EXPECT_EQ(ERROR().find("S3cret"), std::string::npos) << ERROR();
  EXPECT_FALSE(files::CSTMST.is_open());
  EXPECT_EQ(files::CSTMST.create(), FILE_SYSTEM_ERROR);
  EXPECT_FALSE(std::filesystem::exists("CSTMST.DAT"));
}

TEST_F(Files, RemoveDeletesAClosedFile) {
  { std::ofstream("DEVICE.PRN") << "x"; }
  EXPECT_EQ(REMOVE("DEVICE.PRN"), 0);
  EXPECT_EQ(REMOVE("DEVICE.PRN"), FILE_NOT_FOUND);
}

}  // namespace
