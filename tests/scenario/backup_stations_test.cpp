// Backups taken while another station (a separate process) writes invoices with their receipts
// and purchases as fast as it can: each backup, restored into a new directory, holds whole
// documents only and books that agree. And the restore: refused while a station has the books
// open (the station named), a station refused while a restore runs, and after a restore the
// replaced files kept aside and the program starting on the restored books without repairs.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "backup/backups.h"
#include "backup/file_copy.h"
#include "backup/journal_backups.h"
#include "files/journal.h"
#include "files/records.h"
#include "files/stations.h"
#include "files/unit.h"
#include "maintenance/books_check.h"
#include "masters/stock.h"
#include "scenario/backup_documents.h"
#include "scenario/backup_fixture.h"
#include "shell/startup.h"
#include "support/form_stations.h"
#include "support/programs.h"
#include "support/shop_seed.h"
#include "support/station.h"

namespace tillmora::testing {
namespace {

namespace fs = std::filesystem;

// The writing station: sales and purchases one after the other until the STOP file appears.
// Tells the parent once it has written its first documents; its exit code is 0 when every
// document was written whole.
int writer(int out) {
  if (int rc = open_station()) return rc;
  for (int i = 0; access("STOP", F_OK) != 0; ++i) {
    if (!(i % 2 == 0 ? sell() : buy())) return 30;
    if (i == 4) Station::tell(out, "writing");
  }
  return 0;
}

// The documents of the books in the current directory that are not whole, as findings.
std::vector<std::string> broken_documents(int& invoices, int& purchases) {
  std::vector<std::string> out;
  invoices = purchases = 0;
  auto count_lines = [](KeyedFile& f, auto belongs) {
    int n = 0;
    f.set(Key(f, 0));
    while (f.next() == 0) n += belongs() ? 1 : 0;
    return n;
  };
  files::INVOICE.set(INV_NOKEY);
  while (files::INVOICE.next() == 0) {
    ++invoices;
    const int32_t no = INV.INVNO;
    const int lines = count_lines(files::INVITM, [no] { return INI.INVNO == no; });
    const int receipts = count_lines(files::RECD, [no] { return REC.INVNO == no; });
    if (lines != 2 || receipts != 1) out.push_back("invoice " + std::to_string(no) + ": " + std::to_string(lines) +
                                                   " lines, " + std::to_string(receipts) + " receipts");
  }
  files::PURCHASE.set(PUR_KEY);
  while (files::PURCHASE.next() == 0) {
    ++purchases;
    const int32_t no = PUR.PURNO;
    const int lines = count_lines(files::PURITM, [no] { return PRI.PURNO == no; });
    if (lines != 2) out.push_back("purchase " + std::to_string(no) + ": " + std::to_string(lines) + " lines");
  }
  return out;
}

// Opens every data file of `dir` as a station's start-up does: a file that needs a repair or
// cannot be opened is named. The files are closed again; the current directory is put back.
std::vector<std::string> open_problems(const std::string& dir) {
  std::vector<std::string> out;
  const fs::path back = fs::current_path();
  fs::current_path(dir);
  for (KeyedFile* f : files::all()) {
    if (f->share() != 0) out.push_back(f->file_name() + ": " + ERROR());
    f->close();
  }
  fs::current_path(back);
  return out;
}

class backupWhileWriting : public FormStationsTest {
 protected:
  void seed() override {
    add_salesperson();
    add_customer();
    add_vendor();
    add_stocked_item("IT1", 1000000, 1000000);
    add_stocked_item("IT2", 0, 0);
  }
};

TEST_F(backupWhileWriting, EveryBackupRestoresToWholeDocumentsAndBooksThatAgree) {
  Station writing(writer);
  ASSERT_EQ(writing.read_line(20000), "writing");
  const std::string place = dir.path() + "/BACKUP";
  std::vector<std::string> taken;
  for (int round = 0; round < 5; ++round) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const std::string target = round == 1 ? place + "/evening.tar.zst" : place;
    const backup::BackupResult r = backup::back_up(dir.path(), target);
    ASSERT_TRUE(r.ok) << r.why;
    EXPECT_TRUE(writing.running()) << "the writer went on working";
    taken.push_back(r.path);
  }
  std::ofstream("STOP") << "";
  ASSERT_EQ(writing.wait(), 0) << "the writer wrote every document whole";

  int last_invoices = -1;
  for (std::size_t i = 0; i < taken.size(); ++i) {
    SCOPED_TRACE("backup " + taken[i]);
    const std::string restored = dir.path() + "/restored-" + std::to_string(i);
    fs::create_directory(restored);
    const backup::RestoreResult r = backup::restore_backup(taken[i], restored);
    ASSERT_TRUE(r.ok) << r.why << (r.findings.empty() ? "" : ": " + r.findings.front());
    EXPECT_TRUE(r.replaced.empty()) << "nothing was there to keep aside";
    EXPECT_EQ(open_problems(restored), std::vector<std::string>{});
    fs::current_path(restored);
    for (KeyedFile* f : files::all()) ASSERT_EQ(f->share(), 0) << f->file_name();
    EXPECT_EQ(books::check(), std::vector<std::string>{}) << "the books of the backup agree";
    int invoices = 0, purchases = 0;
    EXPECT_EQ(broken_documents(invoices, purchases), std::vector<std::string>{});
    for (KeyedFile* f : files::all()) f->close();
    fs::current_path(dir.path());
    EXPECT_GT(invoices, 0);
    EXPECT_GT(purchases, 0);
    EXPECT_GE(invoices, last_invoices) << "each backup is later than the one before";
    last_invoices = invoices;
  }
}

TEST_F(backupWhileWriting, TheBooksOfAMomentAreMadeWhileTheStationGoesOnWriting) {
  Station writing(writer);
  ASSERT_EQ(writing.read_line(20000), "writing");
  const backup::BackupResult b0 = backup::back_up(dir.path(), dir.path() + "/BACKUP");
  ASSERT_TRUE(b0.ok) << b0.why;
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  const std::string into = dir.path() + "/now";
  // A moment not yet come: the books go on changing while the journal is read, file by file.
  const std::string later = backup::time_text(static_cast<long>(std::time(nullptr)) + 3600);
  const backup::PointInTimeResult r = backup::restore_until(b0.path, dir.path(), later, into);
  EXPECT_TRUE(writing.running()) << "the writer went on working";
  EXPECT_LT(r.moment, later) << "taken as the last second past";
  std::ofstream("STOP") << "";
  ASSERT_EQ(writing.wait(), 0);
  ASSERT_TRUE(r.ok) << r.why;
  EXPECT_GT(r.entries, 0);
  EXPECT_EQ(r.books, std::vector<std::string>{}) << "each unit of work whole in every file it wrote";
  fs::current_path(into);
  for (KeyedFile* f : files::all()) ASSERT_EQ(f->share(), 0) << f->file_name();
  int invoices = 0, purchases = 0;
  EXPECT_EQ(broken_documents(invoices, purchases), std::vector<std::string>{});
  for (KeyedFile* f : files::all()) f->close();
  fs::current_path(dir.path());
  EXPECT_GT(invoices, 0);
}

// ---------------------------------------------------------------------------------------------

class backupRestore : public BackupShopTest {
 protected:
  std::string taken;
  void seed() override { add_customer("C1", "Customer of the backup"); }
  void SetUp() override {
    BackupShopTest::SetUp();
    const backup::BackupResult r = backup::back_up(dir.path(), place);
    ASSERT_TRUE(r.ok) << r.why;
    EXPECT_EQ(r.manifest.shop, "Corner Shop");
    taken = r.path;
    // Work after the backup, which the restore takes back.
    open_all();
    add_customer("C2", "Customer after the backup");
    close_all();
  }
  static int customers() {
    int n = 0;
    EXPECT_EQ(files::CSTMST.share(), 0);
    files::CSTMST.set(CST_KEY);
    while (files::CSTMST.next() == 0) ++n;
    files::CSTMST.close();
    return n;
  }
};

TEST_F(backupRestore, IsRefusedWhileAStationHasTheBooksOpenAndNamesIt) {
  Station tillmora([](int out) {
    require_data_directory();  // the store program's start registers the station
    Station::tell(out, "open");
    ::pause();
    return 0;
  });
  ASSERT_EQ(tillmora.read_line(), "open");
  const backup::RestoreResult r = backup::restore_backup(taken, dir.path());
  EXPECT_FALSE(r.ok);
  ASSERT_EQ(r.stations.size(), 1u) << r.why;
  EXPECT_EQ(r.stations[0].pid, tillmora.pid());
  EXPECT_EQ(r.stations[0].program, "tillmora");
  EXPECT_NE(r.why.find("open on 1 station"), std::string::npos) << r.why;
  EXPECT_EQ(customers(), 2) << "nothing was restored";
  EXPECT_FALSE(fs::exists(dir.path() + "/REPLACED-" + backup::time_stamp(std::time(nullptr))));

  // From the shell: exit 1, the station named on standard error.
  const int rc = wait_for(start_program("ZEZUZUZI", {"--restore", taken}, dir.path() + "/said"));
  EXPECT_EQ(rc, 1);
  std::ifstream said(dir.path() + "/said");
  std::stringstream text;
  text << said.rdbuf();
  EXPECT_NE(text.str().find("tillmora on "), std::string::npos) << text.str();
  EXPECT_NE(text.str().find("process " + std::to_string(tillmora.pid())), std::string::npos) << text.str();

  // Once the station is gone (killed: its registration is left behind), the restore goes ahead.
  tillmora.kill_hard();
  tillmora.wait();
  EXPECT_TRUE(backup::restore_backup(taken, dir.path()).ok);
  EXPECT_EQ(customers(), 1);
}

TEST_F(backupRestore, AStationStartingWhileTheRestoreRunsIsRefused) {
  files::ExclusiveRegistry restoring(dir.path());
  ASSERT_TRUE(restoring.ok()) << restoring.why();
  Station starting([](int out) {
    try {
      require_data_directory();
      Station::tell(out, "started");
    } catch (const NotADataDirectory& e) {
      Station::tell(out, e.what());
    }
    return 0;
  });
  EXPECT_EQ(starting.read_line().rfind(files::kBeingRestored, 0), 0u);
  EXPECT_EQ(starting.wait(), 0);
  // The real program: a message on standard error and exit 2.
  EXPECT_EQ(wait_for(start_program("tillmora", {}, dir.path() + "/said")), 2);
  std::ifstream said(dir.path() + "/said");
  std::string line;
  std::getline(said, line);
  EXPECT_NE(line.find("The books are being restored"), std::string::npos) << line;
}

TEST_F(backupRestore, KeepsTheReplacedFilesAsideAndTheProgramStartsCleanlyAfterwards) {
  // A dead station's leftovers beside the files: they go aside with the files they belong to.
  std::ofstream(".tillmora-unit-mj0123ABCD") << "old super-journal";
  std::string before_why;
  const std::string before = backup::sha256_of("CSTMST.DAT", before_why);
  const backup::RestoreResult r = backup::restore_backup(taken, dir.path());
  ASSERT_TRUE(r.ok) << r.why;
  ASSERT_FALSE(r.replaced.empty());
  EXPECT_EQ(fs::path(r.replaced).parent_path(), fs::path(dir.path()));
  EXPECT_EQ(fs::path(r.replaced).filename().string().rfind("REPLACED-", 0), 0u) << r.replaced;
  std::string why;
  EXPECT_EQ(backup::sha256_of(r.replaced + "/CSTMST.DAT", why), before) << "the replaced file is kept as it was";
  EXPECT_TRUE(fs::exists(r.replaced + "/.tillmora-unit-mj0123ABCD"));
  EXPECT_FALSE(fs::exists(".tillmora-unit-mj0123ABCD"));
  for (const fs::directory_entry& e : fs::directory_iterator(dir.path()))
    EXPECT_FALSE(e.path().filename().string().starts_with(".restoring-")) << e.path();
  EXPECT_EQ(customers(), 1) << "the books of the backup";

  // The program starts on them: the file check opens every file without a repair message.
  record();
  feed({ENTER});
  screen::push_action([] { EXPECT_TRUE(on_screen("MASTER FILES")) << "the main menu"; });
  then_quit();
  ZEB();
  EXPECT_EQ(line25_messages(), std::vector<std::string>{}) << "nothing to repair or to report";
  for (KeyedFile* f : files::all()) EXPECT_TRUE(f->is_open()) << f->file_name();
  close_all();
  EXPECT_EQ(books::check(), std::vector<std::string>{});
  EXPECT_EQ(wait_for(start_program("tillmora-check", {dir.path()}, dir.path() + "/said")), 0);
}

}  // namespace
}  // namespace tillmora::testing
