// Repair of damaged data files, in-process and through the CFIL program.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "files/journal.h"
#include "files/records.h"
#include "files/install.h"
#include "files/salvage.h"
#include "support/backends.h"
#include "support/programs.h"
#include "support/temp_dir.h"

using namespace tillmora;
using tillmora::testing::TempDir;
namespace fs = std::filesystem;

namespace {

class Salvage : public ::testing::Test {
 protected:
  TempDir dir;
  void TearDown() override {
    for (KeyedFile* f : files::all())
      if (f->is_open()) f->close();
  }
  void make_items(int n) {
    ASSERT_EQ(files::ITMMST.create(), 0);
    ASSERT_EQ(files::ITMMST.share(), 0);
    for (int i = 1; i <= n; ++i) {
      CLEAR(ITM);
      ITM.CDGRP = "IT" + std::to_string(i);
      ITM.DESC1 = "item number " + std::to_string(i);
      ITM.QTYBAL = i;
      ITM.RATE = i * 1.25;
      ASSERT_EQ(files::ITMMST.add(), 0);
    }
  }
  void damage(std::size_t offset, std::size_t bytes) {
    files::ITMMST.close();
    std::fstream f("ITMMST.DAT", std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(static_cast<std::streamoff>(offset));
    std::string junk(bytes, '\x5A');
    f.write(junk.data(), static_cast<std::streamsize>(junk.size()));
  }
  static std::vector<files::JournalEntry> journal_of_items() {
    std::vector<files::JournalEntry> out;
    EXPECT_EQ(files::ITMMST.journal(0, 0, [&](const files::JournalEntry& e) {
      out.push_back(e);
      return true;
    }), 0);
    return out;
  }
  int kept_files() {
    int n = 0;
    for (auto& e : fs::directory_iterator("."))
      if (e.path().filename().string().starts_with("ITMMST.DAT.damaged-")) ++n;
    return n;
  }
  // Every item that is there must be whole.
  int check_items() {
    int n = 0;
    files::ITMMST.set(ITM_KEY);
    while (files::ITMMST.next() == 0) {
      int i = std::stoi(ITM.CDGRP.trimmed().substr(2));
      EXPECT_EQ(ITM.DESC1.trimmed(), "item number " + std::to_string(i));
      EXPECT_EQ(ITM.QTYBAL, i);
      EXPECT_DOUBLE_EQ(ITM.RATE, round_to(i * 1.25, 2));
      ++n;
    }
    return n;
  }
};

TEST_F(Salvage, ADamagedHeaderStillGivesBackEveryRecord) {
  make_items(1000);
  damage(0, 16);  // the file no longer says what it is
  ASSERT_EQ(files::ITMMST.share(), INVALID_DATA_FILE);
  SalvageReport r = salvage(files::ITMMST);
  ASSERT_TRUE(r.status.ok()) << r.status.text;
  EXPECT_EQ(r.records, 1000);
  EXPECT_TRUE(r.from_pages);
  EXPECT_EQ(kept_files(), 1);
  ASSERT_EQ(files::ITMMST.share(), 0);
  EXPECT_EQ(check_items(), 1000);
  EXPECT_EQ(files::ITMMST.records(ITM_KEY), 1000);
  // Its journal could not be read either: it starts anew with the records saved.
  const auto started = journal_of_items();
  ASSERT_EQ(started.size(), 1000u);
  EXPECT_EQ(started.front().operation, "JOURNAL STARTED");
  // The fresh file goes on numbering after the salvaged records.
  CLEAR(ITM);
  ITM.CDGRP = "NEW";
  ASSERT_EQ(files::ITMMST.add(), 0);
  EXPECT_EQ(files::ITMMST.pointer(), 1001);
}

TEST_F(Salvage, ARepairedFileKeepsItsJournal) {
  make_items(50);
  ITM.CDGRP = "IT7";
  ASSERT_EQ(files::ITMMST.get(ITM_KEY), 0);
  ITM.QTYBAL = 70;
  ASSERT_EQ(files::ITMMST.put(), 0);
  const auto before = journal_of_items();
  ASSERT_EQ(before.size(), 51u);
  files::ITMMST.close();
  SalvageReport r = salvage(files::ITMMST);
  ASSERT_TRUE(r.status.ok()) << r.status.text;
  ASSERT_EQ(files::ITMMST.share(), 0);
  const auto after = journal_of_items();
  ASSERT_EQ(after.size(), before.size());
  EXPECT_EQ(after.back().hash, before.back().hash);
  ASSERT_EQ(files::ITMMST.add(), DUPLICATE_KEY);
  ITM.CDGRP = "NEW";
  ASSERT_EQ(files::ITMMST.add(), 0);
  EXPECT_EQ(journal_of_items().back().seq, 52) << "the chain goes on";
}

TEST_F(Salvage, ADamagedPageLosesOnlyTheRecordsOnIt) {
  make_items(2000);
  damage(4096 * 6 + 10, 4000);  // one page in the middle of the table
  SalvageReport r = salvage(files::ITMMST);
  ASSERT_TRUE(r.status.ok()) << r.status.text;
  EXPECT_GT(r.records, 1800);
  EXPECT_LE(r.records, 2000);
  ASSERT_EQ(files::ITMMST.share(), 0);
  EXPECT_EQ(check_items(), r.records);
}

TEST_F(Salvage, DeletedRecordsDoNotComeBack) {
  make_items(600);
  for (int i = 1; i <= 600; i += 2) {
    ITM.CDGRP = "IT" + std::to_string(i);
    ASSERT_EQ(files::ITMMST.get(ITM_KEY), 0);
    ASSERT_EQ(files::ITMMST.erase(), 0);
  }
  damage(0, 16);
  SalvageReport r = salvage(files::ITMMST);
  ASSERT_TRUE(r.status.ok());
  EXPECT_EQ(r.records, 300);
}

TEST_F(Salvage, AForeignFileIsKeptAndAFreshEmptyFileTakesItsPlace) {
  { std::ofstream("ITMMST.DAT") << "not a data file"; }
  SalvageReport r = salvage(files::ITMMST);
  ASSERT_TRUE(r.status.ok());
  EXPECT_EQ(r.records, 0);
  EXPECT_EQ(kept_files(), 1);
  std::ifstream kept(r.kept_as);
  std::string text;
  std::getline(kept, text);
  EXPECT_EQ(text, "not a data file");
  EXPECT_EQ(files::ITMMST.share(), 0);
}

// Runs the real CFIL program, its output into out.txt.
int run_cfil(std::vector<std::string> args) {
  return tillmora::testing::wait_for(tillmora::testing::start_program("CFIL", std::move(args), "out.txt"));
}

std::string output() {
  std::ifstream in("out.txt");
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST_F(Salvage, TheRepairProgramWantsTheOwnerWordOfTheSettings) {
  make_items(50);
  damage(0, 16);
  EXPECT_EQ(run_cfil({"XYZ", "ITMMST", "/V"}), 2);
  EXPECT_NE(output().find("owner word is wrong"), std::string::npos) << output();
  EXPECT_EQ(kept_files(), 0);
  EXPECT_EQ(run_cfil({"QZK", "ITMMST", "/V"}), 0) << output();
  EXPECT_NE(output().find("50 records"), std::string::npos) << output();
  EXPECT_EQ(files::ITMMST.share(), 0);
  // A data directory's own settings replace the shipped owner word.
  files::ITMMST.close();
  { std::ofstream("tillmora.conf") << "file_owner = S3cret\n"; }
  EXPECT_EQ(run_cfil({"QZK", "ITMMST", "/V"}), 2);
  EXPECT_EQ(run_cfil({"S3cret", "ITMMST", "/V"}), 0) << output();
  // Only the program's own data files can be named.
  EXPECT_EQ(run_cfil({"S3cret", "../etc/passwd", "/V"}), 2);
  EXPECT_NE(output().find("not one of the program's data files"), std::string::npos);
}

// On a PostgreSQL shop the repair rebuilds the table from its readable rows and keeps the damaged
// table beside it.
class ServerSalvage : public Salvage {
 protected:
  tillmora::testing::PostgresShop shop;  // after the data directory: its settings go there
};

TEST_F(ServerSalvage, CfilRebuildsTheTableFromItsReadableRows) {
  make_items(50);
  files::ITMMST.close();
  auto tool = [&](const std::string& sql) { tillmora::testing::test_postgres_exec("SET search_path TO " + shop.schema() + "; " + sql); };
  tool("ALTER TABLE ITMMST DROP COLUMN UNIT; ALTER TABLE ITMMST ALTER COLUMN SERIAL DROP DEFAULT; "
       "ALTER TABLE ITMMST ALTER COLUMN SERIAL TYPE integer USING 7");
  ASSERT_EQ(files::ITMMST.share(), INVALID_DATA_FILE);
  EXPECT_EQ(run_cfil({"QZK", "ITMMST", "/V"}), 0) << output();
  EXPECT_NE(output().find("50 records"), std::string::npos) << output();
  ASSERT_EQ(files::ITMMST.share(), 0) << ERROR();
  EXPECT_EQ(files::ITMMST.storage(), Storage::POSTGRESQL);
  EXPECT_EQ(check_items(), 50);
  EXPECT_EQ(files::ITMMST.records(ITM_KEY), 50);
  // A number where a text was reads as its digits; the damaged table is still there, whole.
  CLEAR(ITM);
  ITM.CDGRP = "IT7";
  ASSERT_EQ(files::ITMMST.get(ITM_KEY), 0);
  EXPECT_EQ(ITM.SERIAL.trimmed(), "7");
  const std::string kept = output().substr(output().find("kept as ") + 8);
  EXPECT_EQ(tillmora::testing::tool_value("", "SELECT count(*) FROM " + kept.substr(0, kept.find_first_of(" \n"))), "50");
  // New records go on after the salvaged ones.
  CLEAR(ITM);
  ITM.CDGRP = "IT51";
  ASSERT_EQ(files::ITMMST.add(), 0) << ERROR();
  EXPECT_EQ(files::ITMMST.pointer(), 51);
}

}  // namespace
