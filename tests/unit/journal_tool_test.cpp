// tillmora-journal on a shop written through the layer: one record's history found by its key
// even after it was deleted; the check going on from a backup's journal heads and from the
// anchor that archiving leaves; and the command lines it refuses.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "files/journal.h"
#include "files/records.h"
#include "support/backends.h"
#include "terminal/terminal_driver.h"

using namespace tillmora;
using namespace tillmora::testing;
namespace fs = std::filesystem;

namespace {

// What tillmora-journal prints in the current directory, and its exit status.
std::string journal_tool(const std::vector<std::string>& args, int& status) {
  files::end_reads();
  std::vector<std::string> argv = {bin_dir() + "/tillmora-journal"};
  argv.insert(argv.end(), args.begin(), args.end());
  std::string out;
  status = run(argv, &out);
  return out;
}

int add_customer(const char* cd, const char* name) {
  CLEAR(CST);
  CST.CD = cd;
  CST.TYPE = "T";
  CST.NAME = name;
  return files::CSTMST.add();
}
int rename_customer(const char* cd, const char* name) {
  CST.CD = cd;
  if (files::CSTMST.get(CST_KEY) != 0) return ERRORCODE();
  CST.NAME = name;
  return files::CSTMST.put();
}

// The text after each line's time ("YYYY-MM-DD HH:MM:SS"), and the other lines as they are.
std::string without_times(const std::string& text) {
  std::string out;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(at, end - at);
    if (line.size() > 19 && line[4] == '-' && line[13] == ':') line = "T" + line.substr(19);
    out += line + "\n";
    at = end + 1;
  }
  return out;
}

class Journal : public ::testing::TestWithParam<Backend> {
 protected:
  std::optional<BackendDir> dir;
  void SetUp() override {
    dir.emplace(GetParam());
    for (KeyedFile* f : files::all()) {
      ASSERT_EQ(f->create(), 0) << f->file_name() << ": " << ERROR();
      ASSERT_EQ(f->share(), 0) << f->file_name() << ": " << ERROR();
    }
    CLEAR(PRM);
    ASSERT_EQ(files::PRMMST.add(), 0);
    files::set_operation("CSTTBL");
  }
  void TearDown() override {
    for (KeyedFile* f : files::all()) f->close();
  }
};
INSTANTIATE_TEST_SUITE_P(Backends, Journal, TILLMORA_BOTH_BACKENDS, backend_param_name<::testing::TestParamInfo<Backend>>);

TEST_P(Journal, HistoryFindsARecordByItsKeyNowAndAfterItWasDeleted) {
  ASSERT_EQ(add_customer("C1", "First Customer"), 0);
  ASSERT_EQ(add_customer("C2", "Second Customer"), 0);
  ASSERT_EQ(rename_customer("C1", "First Customer Ltd"), 0);
  CST.CD = "C1";
  ASSERT_EQ(files::CSTMST.get(CST_KEY), 0);
  ASSERT_EQ(files::CSTMST.erase(), 0);
  const std::string station = files::journal::station();

  int status = -1;
  // Keys compare without regard to case, as the program's lookups do.
  EXPECT_EQ(without_times(journal_tool({"history", "cstmst.dat", "c1"}, status)),
            "CSTMST.DAT record 1\n"
            "T  ADDED  CSTTBL  " + station + "\n"
            "    CD: C1\n    TYPE: T\n    NAME: First Customer\n"
            "T  CHANGED  CSTTBL  " + station + "\n"
            "    NAME: First Customer -> First Customer Ltd\n"
            "T  DELETED  CSTTBL  " + station + "\n"
            "    CD: C1\n    TYPE: T\n    NAME: First Customer Ltd\n");
  EXPECT_EQ(status, 0);
  EXPECT_EQ(without_times(journal_tool({"history", "CSTMST.DAT", "C2"}, status)),
            "CSTMST.DAT record 2\nT  ADDED  CSTTBL  " + station + "\n    CD: C2\n    TYPE: T\n    NAME: Second Customer\n");
  EXPECT_EQ(journal_tool({"history", "CSTMST.DAT", "2"}, status),
            journal_tool({"history", "CSTMST.DAT", "C2"}, status)) << "a number is the record number";

  EXPECT_EQ(journal_tool({"history", "CSTMST.DAT", "C3"}, status),
            "CSTMST.DAT: no record has the key \"C3\", now or in the journal\n");
  EXPECT_EQ(status, 1);
  EXPECT_EQ(journal_tool({"history", "CSTMST.DAT", "9"}, status),
            "CSTMST.DAT record 9: the journal has no change of it\n");
  EXPECT_EQ(status, 1);
}

TEST_P(Journal, ANoteChangedBehindTheProgramsBackIsNamed) {
  CLEAR(ITM);
  ITM.CDGRP = "IT1";
  ASSERT_EQ(files::ITMMST.add(), 0);
  ASSERT_EQ(files::ITMMST.add_to_note("QTYBASE:1", 12), 0);
  int status = -1;
  EXPECT_EQ(journal_tool({"verify"}, status), "JOURNAL AGREES\n");
  dir->sql_tool("ITMMST.DAT", dir->on_server() ? "UPDATE tillmora_counters SET value = 40 WHERE file = 'itmmst' AND name = '@QTYBASE:1'"
                                               : "UPDATE TILLMORA_COUNTERS SET VALUE = 40 WHERE NAME = '@QTYBASE:1'");
  EXPECT_EQ(journal_tool({"verify"}, status),
            "ITMMST.DAT note QTYBASE:1 is 40, the journal gives 12 (changed behind the program's back)\n1 PROBLEMS\n");
  EXPECT_EQ(status, 1);
}

// The SQLite data files of a shop copied as a backup folder does: the files and a MANIFEST with
// each file's journal head.
void back_up_into(const std::string& folder) {
  fs::create_directories(folder);
  std::ofstream manifest(folder + "/MANIFEST");
  manifest << "TILLMORA BACKUP\n";
  for (KeyedFile* f : files::all()) {
    int64_t seq = 0;
    std::string hash;
    ASSERT_EQ(f->journal_head(seq, hash), 0) << ERROR();
    static const char* hex = "0123456789abcdef";
    std::string h;
    for (unsigned char c : hash) h += std::string{hex[c >> 4], hex[c & 15]};
    manifest << "JOURNAL " << f->file_name() << " " << seq << " " << h << "\n";
    f->close();
    fs::copy_file(f->file_name(), folder + "/" + f->file_name());
    ASSERT_EQ(f->share(), 0);
  }
}

class JournalFromABackup : public Journal {};
INSTANTIATE_TEST_SUITE_P(DataFiles, JournalFromABackup, ::testing::Values(Backend::SQLITE),
                         backend_param_name<::testing::TestParamInfo<Backend>>);

TEST_P(JournalFromABackup, GoesOnFromItsHeadsAndFromTheAnchorArchivingLeaves) {
  ASSERT_EQ(add_customer("C1", "First Customer"), 0);
  ASSERT_EQ(add_customer("C2", "Second Customer"), 0);
  ASSERT_NO_FATAL_FAILURE(back_up_into("BACKUP/TILLMORA-1"));
  ASSERT_EQ(rename_customer("C2", "Second Customer Ltd"), 0);
  ASSERT_EQ(add_customer("C3", "Third Customer"), 0);
  int status = -1;
  EXPECT_EQ(journal_tool({"verify", "--from-backup", "TILLMORA-1"}, status), "JOURNAL AGREES\n");
  EXPECT_EQ(status, 0);

  // The entries up to the backup archived into it: the chain goes on from the anchor, and the
  // records can be compared only from the backup.
  int64_t head = 0;
  std::string hash;
  ASSERT_EQ(files::CSTMST.journal_head(head, hash), 0);
  ASSERT_EQ(files::CSTMST.archive_journal(2, "TILLMORA-1"), 0) << ERROR();
  EXPECT_EQ(journal_tool({"verify"}, status),
            "CSTMST.DAT: the journal begins after entry 2, archived into TILLMORA-1: the records were not compared "
            "(verify --from-backup TILLMORA-1)\nJOURNAL AGREES\n");
  EXPECT_EQ(journal_tool({"verify", "--from-backup", "TILLMORA-1"}, status), "JOURNAL AGREES\n");

  // A record changed behind the program's back is found by the replay on the backup's copy.
  dir->sql_tool("CSTMST.DAT", "UPDATE CSTMST SET NAME = 'Someone Else' WHERE RECNO = 1");
  EXPECT_EQ(journal_tool({"verify", "--from-backup", "TILLMORA-1"}, status),
            "CSTMST.DAT record 1: NAME differs from the journal (changed behind the program's back)\n1 PROBLEMS\n");
  EXPECT_EQ(status, 1);

  // A backup whose recorded head the journal does not continue.
  fs::create_directory("BACKUP/OTHER");
  for (const auto& e : fs::directory_iterator("BACKUP/TILLMORA-1")) fs::copy(e.path(), "BACKUP/OTHER");
  std::ifstream in("BACKUP/TILLMORA-1/MANIFEST");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::string line = "JOURNAL CSTMST.DAT 2 ";
  const std::size_t at = text.find(line);
  ASSERT_NE(at, std::string::npos) << text;
  text[at + line.size()] = text[at + line.size()] == '0' ? '1' : '0';
  std::ofstream("BACKUP/OTHER/MANIFEST") << text;
  EXPECT_EQ(journal_tool({"verify", "--from-backup", "OTHER"}, status),
            "CSTMST.DAT: the journal's start (entry 2) is not the one the backup recorded: entries were altered\n"
            "1 PROBLEMS\n");
}

// Wrong command lines and a directory that is no shop's get the usage or the reason, and 2.
TEST(JournalTool, RefusesWhatItCannotDo) {
  TempDir dir;
  int status = -1;
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{}, {"verify", "extra"}, {"history", "CSTMST.DAT"}, {"check"},
                                             {"verify", "--from-backup"}, {"history", "CSTMST.DAT", "1", "--from-backup", "B"},
                                             {"verify", "--quick"}}) {
    journal_tool(args, status);
    EXPECT_EQ(status, 2) << (args.empty() ? "" : args[0]) << " " << args.size();
  }
  EXPECT_EQ(journal_tool({"verify"}, status).find("JOURNAL AGREES"), std::string::npos);
  EXPECT_EQ(status, 2) << "not a data directory";
  EXPECT_EQ(journal_tool({"--help"}, status).rfind("usage: tillmora-journal verify", 0), 0u);
  EXPECT_EQ(status, 0);
}

}  // namespace
