// The master lists in and out of CSV files with the real tillmora-import and tillmora-export
// programs, run in a fresh data directory: a big spreadsheet list with bad rows, a dry run, the
// way back and forth between two shops, and what refuses a list whole.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "files/dates.h"
#include "files/records.h"
#include "files/stations.h"
#include "files/text.h"
#include "maintenance/books_check.h"
#include "support/programs.h"
#include "support/rows.h"
#include "support/temp_dir.h"

using namespace tillmora;
using namespace tillmora::testing;

namespace {

namespace fs = std::filesystem;

// The stream is a temporary, so it is flushed and closed before the function returns and a program
// started next reads the whole list. Binary mode keeps "\r\n", the BOM and the accented bytes as
// given.
void write_file(const fs::path& p, const std::string& bytes) { std::ofstream(p, std::ios::binary) << bytes; }

// Across these tests status 0 means the work was done in full, 1 that rows were rejected, and 2
// that the request was refused as a whole.
struct Ran {
  int status;
  std::string output;
};
// Runs the program to its end before reading what it wrote. "tool.out" is a relative name, so it
// belongs to the directory that is current at the call.
Ran tool(const std::string& name, std::vector<std::string> args) {
  const int status = wait_for(start_program(name, std::move(args), "tool.out"));
  return {status, read_file("tool.out")};
}

// Every record of a file in record-number order, as bytes (the file opened and closed again).
std::vector<std::string> records_of(KeyedFile& f) {
  std::vector<std::string> out;
  // A file that cannot be opened gives the same empty result as one without records, so an empty
  // answer does not show that the file exists.
  if (f.share() != 0) return out;
  // The numbers are gathered first and the statement finalized before any record is read, so no
  // query is still open during the reads or at the close. Each get() loads the file's shared
  // record buffer, so whatever the caller had in it is lost.
  std::vector<int32_t> numbers;
  sqlite3_stmt* st = nullptr;
  const std::string sql = std::string("SELECT rowid FROM ") + f.layout().name + " ORDER BY rowid";
  if (sqlite3_prepare_v2(f.db(), sql.c_str(), -1, &st, nullptr) == SQLITE_OK)
    while (sqlite3_step(st) == SQLITE_ROW) numbers.push_back(static_cast<int32_t>(sqlite3_column_int64(st, 0)));
  sqlite3_finalize(st);
  for (int32_t n : numbers)
    if (f.get(n) == 0) out.push_back(f.snapshot());
  f.close();
  return out;
}

class Lists : public ::testing::Test {
 protected:
  TempDir dir;
};

// ---- a spreadsheet's list of 10,000 items with a dozen bad rows ----

struct BadRow {
  std::string line;    // as the spreadsheet wrote it
  std::string reason;  // a part of the reason given
};

// The order counts: write_items_csv() puts these in from first to last, and entry b here is the
// row whose number it returns at b. The first entry is a duplicate only because item_code(1),
// upper-cased, is already in the list above it.
const std::vector<BadRow> kBadRows = {
    {"AB01X0000001,Repeat of the first,1.00,1,N", "CREATES DUPLICATE KEY"},
    {",No code,1.00,1,N", "ITM:CDGRP: required"},
    {"AB01TOOLONGCODE,Code too long,1.00,1,N", "longer than the field's 12"},
    {"AB01BAD1,\"A name that is much too long for the field\",1.00,1,N", "ITM:DESC1"},
    {"AB01BAD2,Price not a number,abc,1,N", "is not a number"},
    {"AB01BAD3,Price too big,123456.00,1,N", "ITM:RATE: 123456.00 does not fit"},
    {"AB01BAD4,Half a unit,1.00,2.5,N", "is not a whole number"},
    {"AB01BAD5,Stock too big,1.00,3000000000,N", "ITM:QTYBAL: 3000000000 does not fit"},
    {"AB01BAD6,Serial maybe,1.00,1,X", "ITM:SERIAL: must be Y or N"},
    {"AB01BAD7,\"Line\nbreak\",1.00,1,N", "control character"},
    {"AB01BAD8,Too few fields,1.00", "the row has 3 fields"},
    {"AB01BAD9,Snowman \xE2\x98\x83,1.00,1,N", "character set lacks"},
};

// Five letters and digits plus seven digits make exactly 12 characters, the longest code the field
// takes; a wider number would have every good row rejected.
std::string item_code(int i) {
  char b[16];
  std::snprintf(b, sizeof b, "ab01x%07d", i);  // lower case: codes are upper-cased
  return b;
}

// A BOM, spreadsheet headings, quoted names with commas and quotes, and the bad rows spread
// through the list. Returns the CSV row of each bad row (the header is row 1).
std::vector<int> write_items_csv(const std::string& name, int good) {
  std::string csv = "\xEF\xBB\xBFItem Code,Description,Price,Qty On Hand,Serialised\r\n";
  std::vector<int> bad_rows;
  int row = 1;
  std::size_t next_bad = 0;
  // With 10000 good rows a bad one follows every 833rd (10000 / 12), the last after 9996, so all
  // twelve find a place. The first stands at row 835: the header, 833 items, then itself. `good`
  // must be at least 12, or the divisor becomes zero.
  for (int i = 1; i <= good; ++i) {
    // Item 1 comes out as ab01x0000001,"Widget, size 1 ""std""",1.11,-4, with the last field
    // blank. The cents run from 10 to 99, so they need no leading zero, and the quantities from -5
    // to 294, so some stock is negative.
    csv += item_code(i) + ",\"Widget, size " + std::to_string(i % 90) + " \"\"std\"\"\"," +
           std::to_string(i % 500) + "." + std::to_string(10 + i % 90) + "," + std::to_string(i % 300 - 5) + "," +
           (i % 10 == 0 ? "y" : "") + "\r\n";
    ++row;
    if (i % (good / 12) == 0 && next_bad < kBadRows.size()) {
      // A bad row counts as one even when its quoted text holds a line break, because the import
      // numbers CSV rows and not lines of text.
      csv += kBadRows[next_bad++].line + "\r\n";
      bad_rows.push_back(++row);
    }
  }
  write_file(name, csv);
  return bad_rows;
}

TEST_F(Lists, TenThousandItemsGoInWithTheirKeysAndEachBadRowIsRejectedWithItsReason) {
  constexpr int kGood = 10000;
  const std::vector<int> bad_rows = write_items_csv("items.csv", kGood);
  // The loop over the rejected rows below indexes both lists with one counter, so it must not run
  // if their sizes differ.
  ASSERT_EQ(bad_rows.size(), kBadRows.size());

  // A dry run reports the same and writes nothing (not even the file).
  Ran dry = tool("tillmora-import", {"--dry-run", "ITMMST.DAT", "items.csv"});
  EXPECT_EQ(dry.status, 1) << dry.output;
  // The 10012 rows read are the 10000 good and 12 bad ones. The header is left out of this count,
  // though it is row 1 in the row numbers.
  EXPECT_NE(dry.output.find("10012 rows read: 10000 would be imported"), std::string::npos) << dry.output;
  EXPECT_FALSE(fs::exists("ITMMST.DAT"));

  Ran r = tool("tillmora-import", {"ITMMST.DAT", "items.csv"});
  EXPECT_EQ(r.status, 1) << r.output;
  EXPECT_NE(r.output.find("10012 rows read: 10000 imported into ITMMST.DAT, 12 rejected"), std::string::npos)
      << r.output;

  ASSERT_EQ(files::ITMMST.share(), 0) << ERROR();
  EXPECT_EQ(files::ITMMST.records(ITM_KEY), kGood);
  // The first items, a serialised tenth one, one from the middle and the last. Item 4321, for
  // example, must have size 1, price 321.11, stock 116 and serial N.
  for (int i : {1, 2, 10, 4321, kGood}) {
    ITM.CDGRP = cp437_upper(item_code(i));
    ASSERT_EQ(files::ITMMST.get(ITM_KEY), 0) << item_code(i);
    EXPECT_EQ(ITM.DESC1.trimmed(), "Widget, size " + std::to_string(i % 90) + " \"std\"");
    EXPECT_DOUBLE_EQ(ITM.RATE, (i % 500) + (10 + i % 90) / 100.0);
    EXPECT_EQ(ITM.QTYBAL.get(), i % 300 - 5);
    // A lower-case "y" is stored as Y and a blank as N.
    EXPECT_EQ(ITM.SERIAL.view(), i % 10 == 0 ? "Y" : "N");
    // The quantity on hand is the item's opening stock, as the item form records it.
    EXPECT_EQ(files::ITMMST.note(books::opening_stock_note(files::ITMMST.pointer())), i % 300 - 5);
  }
  files::ITMMST.close();

  // The rejected rows, each with its row number and reason, ready to be mended.
  {
    // No --rejects option was given, so the name is made from the list's own: items.csv gives
    // items.rejected.csv.
    const std::string rejected = read_file("items.rejected.csv");
    EXPECT_EQ(rejected.rfind("ROW,REASON,Item Code,Description,Price,Qty On Hand,Serialised\r\n", 0), 0u);
    for (std::size_t b = 0; b < kBadRows.size(); ++b) {
      const std::string row = std::to_string(bad_rows[b]);
      EXPECT_NE(r.output.find("row " + row + ": "), std::string::npos) << kBadRows[b].line;
      // The line end before the number and the comma after it tie the match to a row's first
      // column; "835" alone could turn up inside a code or a price. The lone "\n" in the row with
      // a broken name does not end the line here, since only "\r\n" is looked for.
      const auto at = rejected.find("\r\n" + row + ",");
      ASSERT_NE(at, std::string::npos) << kBadRows[b].line;
      const std::string line = rejected.substr(at + 2, rejected.find("\r\n", at + 2) - at - 2);
      EXPECT_NE(line.find(kBadRows[b].reason), std::string::npos) << line;
    }
  }
}

TEST_F(Lists, AllOrNothingImportsNothingWhenARowIsBadAndAHeaderItCannotPlaceRefusesTheList) {
  // The third item repeats the code of the first within the same list, so the duplicate is found
  // without any record on file beforehand. It is row 4, counting the header.
  write_file("items.csv", "CDGRP,DESC1\nA1,One\nA2,Two\nA1,Again\n");
  Ran r = tool("tillmora-import", {"--all-or-nothing", "--rejects", "bad.csv", "ITMMST.DAT", "items.csv"});
  EXPECT_EQ(r.status, 1) << r.output;
  EXPECT_NE(r.output.find("nothing imported"), std::string::npos) << r.output;
  EXPECT_NE(read_file("bad.csv").find("4,CREATES DUPLICATE KEY ITM:KEY,A1,Again"), std::string::npos);
  EXPECT_TRUE(records_of(files::ITMMST).empty());

  // "Item Code" is another heading for CDGRP, so the second header names one field twice. A header
  // fault ends with status 2 and no row is tried, unlike a bad row, which gives 1.
  for (const char* header : {"CDGRP,Colour\n", "CDGRP,Item Code\n", "CDGRP,PC\n"}) {
    write_file("items.csv", std::string(header) + "A1,x\n");
    Ran h = tool("tillmora-import", {"ITMMST.DAT", "items.csv"});
    EXPECT_EQ(h.status, 2) << header << h.output;
    EXPECT_TRUE(records_of(files::ITMMST).empty()) << header;
  }
  Ran wrong_file = tool("tillmora-import", {"INVOICE.DAT", "items.csv"});
  EXPECT_EQ(wrong_file.status, 2);
  EXPECT_NE(wrong_file.output.find("is not one of"), std::string::npos);
}

TEST_F(Lists, SemicolonListsWithDecimalCommasAndCodesThatMustBeOnFile) {
  // The customer types go in first because each customer's type is looked up there. "ret" is
  // stored as RET, which is what Ann's row finds, while WHO was never added.
  write_file("types.csv", "Code;Description\nret;Retail\n");
  ASSERT_EQ(tool("tillmora-import", {"CSTTYP.DAT", "types.csv"}).status, 0);
  // The semicolon inside the quoted company name must not split the field. Its accented letter is
  // two bytes in the UTF-8 list and the single byte 0x82 in the record, which uses code page 437.
  write_file("customers.csv",
             "Customer Code;Customer Type;Name;Company;City;State\n"
             "c1;RET;Ann;\"Caf\xC3\xA9 Rouge; Ltd\";Springfield;il\n"
             "c2;WHO;Bob;Bob's;Dover;DE\n"
             "c3;;Cy;;;\n");
  Ran r = tool("tillmora-import", {"CSTMST.DAT", "customers.csv"});
  EXPECT_EQ(r.status, 1) << r.output;
  EXPECT_NE(r.output.find("row 3: CST:TYPE: customer type WHO is not on file"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("row 4: CST:TYPE: required"), std::string::npos) << r.output;
  ASSERT_EQ(files::CSTMST.share(), 0);
  CST.CD = "C1";
  ASSERT_EQ(files::CSTMST.get(CST_KEY), 0);
  EXPECT_EQ(CST.TYPE.trimmed(), "RET");
  EXPECT_EQ(CST.CONM.trimmed(), "Caf\x82 Rouge; Ltd");
  EXPECT_EQ(CST.STATE.trimmed(), "IL");
  files::CSTMST.close();

  // Only V1 gets in, and the price list below relies on it: its good rows name V1.
  write_file("vendors.csv", "Vendor Code;Name;Terms Net\nV1;Val;30\nV2;;30\nV3;Vic;1000\n");
  Ran v = tool("tillmora-import", {"VNDMST.DAT", "vendors.csv"});
  EXPECT_NE(v.output.find("row 3: VND:NAME: required"), std::string::npos) << v.output;
  EXPECT_NE(v.output.find("row 4: VND:PAYTERM: 1000 does not fit"), std::string::npos) << v.output;
  // In a semicolon list the comma is the decimal sign and the point groups thousands, so 1.234,50
  // is read as 1234.5.
  write_file("items.csv", "Item Code;Description;Price\nAB01A;Apple;1.234,50\n");
  ASSERT_EQ(tool("tillmora-import", {"ITMMST.DAT", "items.csv"}).status, 0);
  // Row 2 is the only good one, its codes matching despite their lower case. Row 5 has another
  // cost and date but the same vendor and item, which is enough for a duplicate key. Row 6 names a
  // day February does not have.
  write_file("prices.csv",
             "Vendor;Item;Cost;Date\nv1;ab01a;12,5;03/15/26\nV9;AB01A;1;\nV1;ZZ;1;\nV1;AB01A;2;2026-04-01\n"
             "V1;AB01A;2;02/30/26\n");
  Ran p = tool("tillmora-import", {"VNDITM.DAT", "prices.csv"});
  EXPECT_NE(p.output.find("row 3: VNI:VNDCD: vendor V9 is not on file"), std::string::npos) << p.output;
  EXPECT_NE(p.output.find("row 4: VNI:ITMCDGRP: item ZZ is not on file"), std::string::npos) << p.output;
  EXPECT_NE(p.output.find("row 5: CREATES DUPLICATE KEY VNI:VNDKEY"), std::string::npos) << p.output;
  EXPECT_NE(p.output.find("row 6: VNI:DT: \"02/30/26\" is not a date"), std::string::npos) << p.output;
  ASSERT_EQ(files::VNDITM.share(), 0);
  // The single row accepted is record 1, so it can be read by its number without filling a key.
  ASSERT_EQ(files::VNDITM.get(1), 0);
  EXPECT_DOUBLE_EQ(VNI.RATE, 12.5);
  EXPECT_EQ(VNI.DT.get(), day_number(2026, 3, 15));
  files::VNDITM.close();
  ASSERT_EQ(files::ITMMST.share(), 0);
  ASSERT_EQ(files::ITMMST.get(1), 0);
  EXPECT_DOUBLE_EQ(ITM.RATE, 1234.5);
  files::ITMMST.close();
}

TEST_F(Lists, ExportedListsImportedIntoAnEmptyShopGiveTheSameRecords) {
  // A shop with something of everything: accented letters, commas, quotes, blanks in front,
  // negative stock, dates, rates with decimals, two salespeople of one code.
  for (KeyedFile* f : {&files::CSTTYP, &files::CSTMST, &files::VNDMST, &files::ITMMST, &files::VNDITM,
                       &files::TAXMST, &files::SLSMST}) {
    ASSERT_EQ(f->create(), 0);
    ASSERT_EQ(f->share(), 0);
  }
  add_record(files::CSTTYP, CTP, [] {
    CTP.TYPE = "RET";
    CTP.DESC = "Retail, \"walk-in\"";
  });
  add_record(files::CSTMST, CST, [] {
    CST.CD = "C1";
    CST.TYPE = "RET";
    // The bytes are code page 437, as the records hold text: 0x94 and 0x81 are accented letters
    // here, and the item names below carry line-drawing characters. The comparison at the end
    // holds only if both programs convert them without loss.
    CST.NAME = "Zo\x94 M\x81ller";
    CST.ADD1 = "  12 Elm; back door";
    CST.REMARKS1 = "Pays \"on time\", mostly";
    CST.TOTSALES = 1234.56;
    CST.LASTBGHTDT = day_number(2025, 12, 31);
  });
  add_record(files::VNDMST, VND, [] {
    VND.CD = "V1";
    VND.NAME = "Val";
    VND.PAYTERM = 45;
  });
  for (int i = 0; i < 3; ++i)
    add_record(files::ITMMST, ITM, [i] {
      ITM.CDGRP = "AB01ITEM" + std::to_string(i);
      ITM.DESC1 = "Box \xC9\xCD\xBB line";
      ITM.QTYBAL = -4 + i;
      ITM.RATE = 99999.99;
      ITM.DISC = 2.5;
      ITM.LASTMOVEDON = day_number(2026, 1, 2 + i);
      ITM.SERIAL = i == 1 ? "Y" : "N";
    });
  add_record(files::VNDITM, VNI, [] {
    VNI.VNDCD = "V1";
    VNI.ITMCDGRP = "AB01ITEM1";
    VNI.RATE = 3.25;
    VNI.DT = day_number(2026, 2, 28);
  });
  add_record(files::TAXMST, TAX, [] {
    TAX.CD = "T1";
    TAX.COUNTYNM = "North";
    TAX.TAXRATE = 8.25;
  });
  for (const char* name : {"Sam", "Sue"})
    add_record(files::SLSMST, SLM, [name] {
      SLM.CD = "S1";
      SLM.NM = name;
    });
  // The lists that others refer to come first: customer types before customers, vendors and items
  // before vendor prices. In another order the import would reject rows whose codes are not yet on
  // file.
  const std::vector<KeyedFile*> order = {&files::CSTTYP, &files::CSTMST, &files::VNDMST, &files::ITMMST,
                                         &files::VNDITM, &files::TAXMST, &files::SLSMST};
  std::vector<std::vector<std::string>> before;
  for (KeyedFile* f : order) {
    // records_of() opens and closes the file itself, so the handle used for adding is closed
    // first.
    f->close();
    before.push_back(records_of(*f));
  }
  // Remembered before the second directory is made, since the loop below has to come back here for
  // each export.
  const std::string shop = fs::current_path();
  TempDir empty;  // a new shop: every file made and empty
  for (KeyedFile* f : files::all()) ASSERT_EQ(f->create(), 0);
  for (std::size_t i = 0; i < order.size(); ++i) {
    const std::string name = order[i]->file_name();
    const std::string csv = std::string(order[i]->layout().name) + ".csv";
    // The programs work on the data files of the current directory, so it is switched to the old
    // shop for the export and to the new one for the import. The CSV is written straight into the
    // new shop, where the import finds it by its bare name.
    fs::current_path(shop);
    Ran out = tool("tillmora-export", {name, empty.path() + "/" + csv});
    ASSERT_EQ(out.status, 0) << out.output;
    fs::current_path(empty.path());
    Ran in = tool("tillmora-import", {name, csv});
    EXPECT_EQ(in.status, 0) << name << ": " << in.output;
    // Compares whole record snapshots in record-number order, so a changed field, a lost record or
    // a different sequence all show. The last round leaves the new shop current, which is the "."
    // checked below.
    EXPECT_EQ(records_of(*order[i]), before[i]) << name;
  }
  // The books of the new shop agree (the items' stock is their opening stock).
  Ran check = tool("tillmora-check", {"."});
  EXPECT_EQ(check.status, 0) << check.output;
}

TEST_F(Lists, TheImportIsRefusedWhileAStationHasTheBooksOpen) {
  write_file("items.csv", "CDGRP,DESC1\nA1,One\n");
  {
    // The registration lasts as long as this block. The import after it uses the same list and
    // succeeds, which shows that the open station was the only reason for the refusal.
    files::StationRegistration station(fs::current_path().string(), "tillmora");
    ASSERT_TRUE(station.ok()) << station.why();
    Ran r = tool("tillmora-import", {"ITMMST.DAT", "items.csv"});
    EXPECT_EQ(r.status, 2) << r.output;
    EXPECT_NE(r.output.find("open at a station"), std::string::npos) << r.output;
    EXPECT_FALSE(fs::exists("ITMMST.DAT"));
    // A dry run writes nothing and may run.
    EXPECT_EQ(tool("tillmora-import", {"--dry-run", "ITMMST.DAT", "items.csv"}).status, 0);
  }
  EXPECT_EQ(tool("tillmora-import", {"ITMMST.DAT", "items.csv"}).status, 0);
}

TEST_F(Lists, TheToolsAnswerHelpAndRefuseWhatTheyDoNotKnow) {
  for (const char* t : {"tillmora-import", "tillmora-export"}) {
    Ran help = tool(t, {"--help"});
    EXPECT_EQ(help.status, 0) << t;
    EXPECT_NE(help.output.find(std::string("usage: ") + t), std::string::npos);
    // An unknown option is refused even beside a valid file name, and a call without arguments is
    // an error too, not a request for help.
    EXPECT_EQ(tool(t, {"--frobnicate", "ITMMST.DAT"}).status, 2) << t;
    EXPECT_EQ(tool(t, {}).status, 2) << t;
  }
}

}  // namespace
