// Rows that another program wrote with plain SQL: whatever the value (beyond the field's range,
// NULL, of the wrong type), the record read, its entries in every key and the records that the
// file repair carries over all show the same values.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include "files/records.h"
#include "files/salvage.h"
#include "support/temp_dir.h"

using namespace tillmora;
using tillmora::testing::TempDir;

namespace {

void sql_tool(const std::string& file, const std::string& sql) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
  char* err = nullptr;
  ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &err), SQLITE_OK) << (err ? err : "") << "\n" << sql;
  sqlite3_close(db);
}

// A row as SQL writes it, and what its record must read.
struct InvoiceRow {
  const char* values;  // INVNO, DATE, CSTCD, TAXCD, INVAMT
  int32_t invno;
  int32_t date;
  const char* cstcd;  // code page 437
  double invamt;
};

const InvoiceRow kInvoices[] = {
    {"4294967301, 1, 'BIG', 'TX', 1", INT32_MAX, 1, "BIG", 1},
    {"-4294967301, 2, 'SMALL', 'TX', 2", INT32_MIN, 2, "SMALL", 2},
    {"30.9, 3, 'FRACT', 'TX', 3", 30, 3, "FRACT", 3},
    {"-7.5, 4, 'NEGFR', 'TX', 4", -7, 4, "NEGFR", 4},
    {"'abc', 5, 'TEXTNO', 'TX', 5", 0, 5, "TEXTNO", 5},
    {"NULL, 6, 'NULLNO', 'TX', 6", 0, 6, "NULLNO", 6},
    {"X'0102', 7, 'BLOBNO', 'TX', 7", 0, 7, "BLOBNO", 7},
    {"9e999, 8, 'INFNO', 'TX', 8", 0, 8, "INFNO", 8},
    {"9, 3000000000, 'BIGDT', 'TX', 9", 9, INT32_MAX, "BIGDT", 9},
    {"10, -3000000000, 'SMLDT', 'TX', 10", 10, INT32_MIN, "SMLDT", 10},
    {"11, 11, 1234567, 'TX', 11", 11, 11, "123456", 11},
    {"12, 12, X'41', 'TX', 12", 12, 12, "", 12},
    {"13, 13, 'Caf\xC3\xA9', 'TX', 13", 13, 13, "Caf\x82", 13},
    {"14, 14, '\xE2\x82\xACuro', 'TX', 14", 14, 14, "?uro", 14},
    {"15, 15, 'WIDE', 'TX', 123456789", 15, 15, "WIDE", 9999999.99},
    {"16, 16, 'NEGAMT', 'TX', -1e12", 16, 16, "NEGAMT", -9999999.99},
    {"17, 17, 'TXTAMT', 'TX', 'lots'", 17, 17, "TXTAMT", 0},
    {"18, 18, 'RNDAMT', 'tx', 1.005", 18, 18, "RNDAMT", 1.01},
    {"19, 19, 'CUTCSTCODE', 'TX', X'00'", 19, 19, "CUTCST", 0},
    {"20, NULL, NULL, NULL, NULL", 20, 0, "", 0},
    {"21, 99.99, 'FLTDT', 'TX', 9e999", 21, 99, "FLTDT", 0},
};

const char* const kInvoiceColumns = "INVNO, DATE, CSTCD, TAXCD, INVAMT";

struct TaxRow {
  const char* values;  // CD, TAXRATE
  double rate;
};

const TaxRow kTaxes[] = {
    {"'A', 9e999", 0}, {"'B', 'abc'", 0}, {"'C', NULL", 0},  {"'D', X'00'", 0},
    {"'E', 1e300", 1e300}, {"'F', 7", 7},   {"'G', -9e999", 0}, {"'H', 0.125", 0.125},
};

enum class Repair { NONE, INTACT_FILE, DAMAGED_HEADER };

const char* name_of(Repair r) {
  switch (r) {
    case Repair::NONE: return "Build";
    case Repair::INTACT_FILE: return "RepairOfAnIntactFile";
    default: return "RepairOfADamagedHeader";
  }
}
void PrintTo(Repair r, std::ostream* os) { *os << name_of(r); }

class ForeignRows : public ::testing::TestWithParam<Repair> {
 protected:
  TempDir dir;
  void TearDown() override {
    for (KeyedFile* f : files::all())
      if (f->is_open()) f->close();
  }

  // The file made by the layer, then written by another program: its keys are stale (46) until
  // BUILD, or, with a repair, until the repair has carried the records into a fresh file.
  void write_rows(KeyedFile& f, const std::string& columns, const std::vector<std::string>& values) {
    ASSERT_EQ(f.create(), 0) << ERROR();
    std::string sql;
    for (std::size_t i = 0; i < values.size(); ++i)
      sql += "INSERT INTO " + std::string(f.layout().name) + "(RECNO, " + columns + ") VALUES(" +
             std::to_string(i + 1) + ", " + values[i] + ");";
    sql_tool(f.file_name(), sql);
    ASSERT_EQ(f.share(), KEY_FILE_MUST_BE_REBUILT);
    switch (GetParam()) {
      case Repair::NONE: ASSERT_EQ(f.build(), 0) << ERROR(); return;
      case Repair::INTACT_FILE: break;
      case Repair::DAMAGED_HEADER: {
        f.close();
        std::fstream file(f.file_name(), std::ios::in | std::ios::out | std::ios::binary);
        file.write(std::string(16, 'Z').data(), 16);  // no longer says what it is: read from its pages
        break;
      }
    }
    if (f.is_open()) f.close();
    SalvageReport r = salvage(f);
    ASSERT_TRUE(r.status.ok()) << r.status.text;
    EXPECT_EQ(r.records, static_cast<int>(values.size()));
    ASSERT_EQ(f.share(), 0) << ERROR();
  }

  // Every record by its number, then by each of its keys: a GET by the record's own key value
  // finds that very record, showing the same values.
  std::vector<std::string> records_agree_with_their_keys(KeyedFile& f, std::size_t n) {
    std::vector<std::string> recs;
    for (std::size_t i = 1; i <= n; ++i) {
      EXPECT_EQ(f.get(static_cast<int32_t>(i)), 0) << "record " << i << ": " << ERROR();
      recs.push_back(f.snapshot());
    }
    for (std::size_t i = 0; i < recs.size(); ++i)
      for (std::size_t k = 0; k < f.layout().keys.size(); ++k) {
        const Key key(f, static_cast<int>(k));
        f.restore(recs[i]);
        if (f.key_blank(key)) {
          EXPECT_EQ(f.get(key), RECORD_NOT_FOUND) << "record " << i + 1 << ", key " << f.layout().keys[k].name;
          continue;
        }
        if (f.get(key) != 0) {
          ADD_FAILURE() << "record " << i + 1 << ", key " << f.layout().keys[k].name << ": " << ERROR();
          continue;
        }
        EXPECT_EQ(f.pointer(), static_cast<int32_t>(i + 1)) << "key " << f.layout().keys[k].name;
        EXPECT_EQ(f.snapshot(), recs[i]) << "record " << i + 1 << ", key " << f.layout().keys[k].name;
      }
    return recs;
  }

  // The table's rows written by SQL into the file, then read back: one record per row.
  template <class Row, std::size_t N>
  std::vector<std::string> written_and_read(KeyedFile& f, const std::string& columns, const Row (&rows)[N]) {
    std::vector<std::string> values;
    for (const Row& r : rows) values.emplace_back(r.values);
    write_rows(f, columns, values);
    if (::testing::Test::HasFatalFailure()) return {};
    auto recs = records_agree_with_their_keys(f, N);
    EXPECT_EQ(recs.size(), N);
    return recs;
  }
};

TEST_P(ForeignRows, InvoiceRowsReadAndKeyByOneRule) {
  const auto recs = written_and_read(files::INVOICE, kInvoiceColumns, kInvoices);
  for (std::size_t i = 0; i < recs.size(); ++i) {
    const InvoiceRow& want = kInvoices[i];
    files::INVOICE.restore(recs[i]);
    EXPECT_EQ(static_cast<int32_t>(INV.INVNO), want.invno) << want.values;
    EXPECT_EQ(static_cast<int32_t>(INV.DATE), want.date) << want.values;
    EXPECT_EQ(INV.CSTCD.trimmed(), want.cstcd) << want.values;
    EXPECT_DOUBLE_EQ(INV.INVAMT, want.invamt) << want.values;
  }
  EXPECT_EQ(files::INVOICE.records(INV_NOKEY), static_cast<int32_t>(std::size(kInvoices)) - 4);  // four read as 0
}

TEST_P(ForeignRows, RealValuesThatAreNoNumberReadAsZero) {
  const auto recs = written_and_read(files::TAXMST, "CD, TAXRATE", kTaxes);
  for (std::size_t i = 0; i < recs.size(); ++i) {
    files::TAXMST.restore(recs[i]);
    EXPECT_EQ(static_cast<double>(TAX.TAXRATE), kTaxes[i].rate) << kTaxes[i].values;
  }
}

// A record read from such a row and written back unchanged stays the same record.
TEST_P(ForeignRows, ARecordWrittenBackAsReadKeepsItsValues) {
  const auto first = written_and_read(files::INVOICE, kInvoiceColumns, kInvoices);
  for (std::size_t i = 1; i <= first.size(); ++i) {
    files::INVOICE.hold();
    ASSERT_EQ(files::INVOICE.get(static_cast<int32_t>(i)), 0);
    ASSERT_EQ(files::INVOICE.put(), 0) << ERROR();
  }
  const auto recs = records_agree_with_their_keys(files::INVOICE, first.size());
  EXPECT_EQ(recs, first);
  for (std::size_t i = 0; i < recs.size(); ++i) {
    files::INVOICE.restore(recs[i]);
    EXPECT_EQ(static_cast<int32_t>(INV.INVNO), kInvoices[i].invno) << kInvoices[i].values;
    EXPECT_EQ(INV.CSTCD.trimmed(), kInvoices[i].cstcd) << kInvoices[i].values;
  }
}

INSTANTIATE_TEST_SUITE_P(Files, ForeignRows, ::testing::Values(Repair::NONE, Repair::INTACT_FILE, Repair::DAMAGED_HEADER),
                         [](const auto& info) { return std::string(name_of(info.param)); });

}  // namespace
