// The books as they stood at a moment: a backup and the journal's changes after it replayed up
// to the moment give, record by record, the books a backup taken at that moment holds, in a new
// folder beside the data directory, the books in use untouched (or into them, only with no
// station open); a journal that does not go on from the backup's, one archived since, a backup
// later than the moment, a damaged one, one from before the journal and a moment that is none
// are refused with nothing made. And archiving: the journals keep the changes from the day on,
// with the anchor, and the backup made keeps the rest.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <thread>

#include "backup/backups.h"
#include "backup/file_copy.h"
#include "backup/journal_backups.h"
#include "files/journal.h"
#include "files/records.h"
#include "files/stations.h"
#include "scenario/backup_documents.h"
#include "scenario/backup_fixture.h"
#include "support/programs.h"
#include "support/shop_seed.h"

namespace tillmora::testing {
namespace {

namespace fs = std::filesystem;

// Every record of every data file of a data directory, by file and record number.
using Books = std::map<std::string, std::map<int32_t, std::string>>;

Books books_in(const std::string& dir) {
  Books b;
  files::use_data_directory(dir);
  for (KeyedFile* f : files::all()) {
    if (f->share() != 0) {
      ADD_FAILURE() << dir << "/" << f->file_name() << ": " << ERROR();
      continue;
    }
    std::vector<int32_t> numbers;
    EXPECT_EQ(f->record_numbers(numbers), 0);
    for (int32_t n : numbers) {
      EXPECT_EQ(f->get(n), 0);
      b[f->file_name()][n] = f->snapshot();
    }
    f->close();
  }
  files::use_settings();
  return b;
}

void expect_same_books(const Books& got, const Books& want) {
  for (KeyedFile* f : files::all()) {
    const std::string name = f->file_name();
    const auto g = got.find(name), w = want.find(name);
    const std::map<int32_t, std::string> none;
    const auto& gr = g == got.end() ? none : g->second;
    const auto& wr = w == want.end() ? none : w->second;
    EXPECT_EQ(gr.size(), wr.size()) << name << ": the number of records";
    for (const auto& [recno, record] : wr) {
      const auto it = gr.find(recno);
      if (it == gr.end()) {
        ADD_FAILURE() << name << " record " << recno << " is missing";
        continue;
      }
      EXPECT_TRUE(files::same_record(f->layout(), it->second, record)) << name << " record " << recno << " differs";
    }
  }
}

// The customer `code` renamed, or (name null) deleted: a write of its own.
void change_customer(const char* code, const char* name) {
  CLEAR(CST);
  CST.CD = code;
  files::CSTMST.hold();
  ASSERT_EQ(files::CSTMST.get(CST_KEY), 0) << code;
  if (name) {
    CST.NAME = name;
    ASSERT_EQ(files::CSTMST.put(), 0);
  } else {
    ASSERT_EQ(files::CSTMST.erase(), 0);
  }
}

// A folder made beside the test's data directory, removed with the test.
struct Beside {
  std::string path;
  ~Beside() {
    std::error_code ec;
    if (!path.empty()) fs::remove_all(path, ec);
  }
};

// The shop of a test: its data directory and the place of its backups.
struct Shop {
  std::string dir, place;
  backup::BackupResult back_up() const {
    backup::BackupResult r = backup::back_up(dir, place);
    EXPECT_TRUE(r.ok) << r.why;
    return r;
  }
};

class backupPointInTime : public BackupShopTest {
 public:
  // Documents written with the files open, as a station writes them; the files closed again.
  static void work(const std::function<void()>& documents) {
    open_all();
    documents();
    close_all();
  }

 protected:
  void seed() override {
    add_salesperson();
    add_customer("C1", "First Customer");
    add_customer("C3", "Gone after the moment");
    add_vendor();
    add_stocked_item("IT1", 1000, 1000);
    add_stocked_item("IT2", 0, 0);
  }
  Shop shop() const { return {dir.path(), place}; }
  backup::BackupResult back_up() const { return shop().back_up(); }
  // A moment between two seconds: nothing written in the second of `taken`'s neighbours.
  static void next_second() { std::this_thread::sleep_for(std::chrono::milliseconds(1100)); }
};

TEST_F(backupPointInTime, GivesTheBooksOfTheMomentExactly) {
  const backup::BackupResult b0 = back_up();
  work([] {
    ASSERT_TRUE(sell());
    ASSERT_TRUE(sell());
    ASSERT_TRUE(buy());
    change_customer("C1", "Renamed before the moment");
    add_customer("C2", "Added before the moment");
  });
  next_second();
  const backup::BackupResult at_t = back_up();
  const std::string moment = at_t.manifest.taken;
  next_second();
  work([] {
    ASSERT_TRUE(sell());
    ASSERT_TRUE(buy());
    ASSERT_TRUE(delete_invoice_line(1, 1));  // a line that existed at the moment
    change_customer("C2", "Renamed after the moment");
    change_customer("C3", nullptr);
    change_customer("C1", "Renamed again");
  });
  const Books now = books_in(dir.path());

  Beside made{backup::folder_for_moment(dir.path(), moment)};
  ASSERT_EQ(made.path, dir.path() + "-" + moment.substr(0, 4) + moment.substr(5, 2) + moment.substr(8, 2) + "-" +
                           moment.substr(11, 2) + moment.substr(14, 2) + moment.substr(17, 2));
  ASSERT_EQ(wait_for(start_program("ZEZUZUZI", {"--restore", b0.path, "--until", moment}, "said")), 0) << read_file("said");
  const std::string said = read_file("said");
  EXPECT_NE(said.find("The books as they stood at " + moment + " are in " + made.path), std::string::npos) << said;
  EXPECT_NE(said.find("THE BOOKS AGREE"), std::string::npos) << said;
  EXPECT_NE(said.find("INVITM.DAT"), std::string::npos) << "the files replayed are named:\n" << said;

  const std::string restored_t = dir.path() + "/restored-at-t";
  fs::create_directory(restored_t);
  const backup::RestoreResult r = backup::restore_backup(at_t.path, restored_t);
  ASSERT_TRUE(r.ok) << r.why;
  expect_same_books(books_in(made.path), books_in(restored_t));
  EXPECT_TRUE(fs::exists(made.path + "/POS.HLP")) << "a whole data directory, with the shop's help file";
  EXPECT_EQ(wait_for(start_program("tillmora-check", {made.path}, "checked")), 0) << read_file("checked");

  // The books in use are as they were, nothing of theirs put aside.
  expect_same_books(books_in(dir.path()), now);
  for (const fs::directory_entry& e : fs::directory_iterator(dir.path()))
    EXPECT_FALSE(e.path().filename().string().starts_with("REPLACED-")) << e.path();
}

TEST_F(backupPointInTime, AMinuteIsTakenToItsEndAndIntoAFolderNamed) {
  const backup::BackupResult b0 = back_up();
  work([] { ASSERT_TRUE(sell()); });
  next_second();
  const std::string minute = files::journal::now_text().substr(0, 16);
  const std::string into = dir.path() + "/then";
  // The minute may not be over yet: the moment is then taken as the last second past.
  const backup::PointInTimeResult r = backup::restore_until(b0.path, dir.path(), minute, into);
  ASSERT_TRUE(r.ok) << r.why;
  EXPECT_EQ(r.into, into);
  EXPECT_TRUE(r.books.empty()) << r.books.front();
  EXPECT_LE(r.moment, minute + ":59");
  EXPECT_GE(r.moment, minute + ":00");
  ASSERT_EQ(r.replayed.size(), 5u) << "the sale's files: invoice, its lines, item, receipt, company";
  expect_same_books(books_in(into), books_in(dir.path()));
}

TEST_F(backupPointInTime, IntoTheBooksInUseOnlyWhenNoStationHasThemOpen) {
  const backup::BackupResult b0 = back_up();
  work([] {
    ASSERT_TRUE(sell());
    add_customer("C2", "Added before the moment");
  });
  next_second();
  const backup::BackupResult at_t = back_up();
  next_second();
  work([] {
    ASSERT_TRUE(sell());
    change_customer("C2", "Renamed after the moment");
  });
  const Books now = books_in(dir.path());
  {
    files::StationRegistration station(dir.path(), "tillmora");
    const backup::PointInTimeResult r = backup::restore_until(b0.path, dir.path(), at_t.manifest.taken, dir.path());
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.why, "The books are open on 1 station: nothing was restored");
    ASSERT_EQ(r.stations.size(), 1u);
    EXPECT_EQ(r.stations[0].program, "tillmora");
  }
  expect_same_books(books_in(dir.path()), now);

  ASSERT_EQ(wait_for(start_program("ZEZUZUZI", {"--restore", b0.path, "--until", at_t.manifest.taken, "--into", dir.path()},
                                   "said")),
            0)
      << read_file("said");
  EXPECT_NE(read_file("said").find("The replaced files are kept in " + dir.path() + "/REPLACED-"), std::string::npos)
      << read_file("said");
  const std::string restored_t = dir.path() + "/restored-at-t";
  fs::create_directory(restored_t);
  ASSERT_TRUE(backup::restore_backup(at_t.path, restored_t).ok);
  expect_same_books(books_in(dir.path()), books_in(restored_t));
  EXPECT_EQ(wait_for(start_program("tillmora-check", {dir.path()}, "checked")), 0) << read_file("checked");
}

// A refusal: how the books or the command line are made to be refused, and what is said.
struct Refusal {
  const char* what;
  std::function<void(const Shop& shop, std::string& backup, std::string& until)> arrange;
  const char* said;
};

class backupPointInTimeRefused : public backupPointInTime, public ::testing::WithParamInterface<Refusal> {};

TEST_P(backupPointInTimeRefused, NothingIsMadeAndTheBooksStay) {
  const Refusal& c = GetParam();
  std::string b, until;
  c.arrange(shop(), b, until);
  if (until.empty()) {  // now, when all is written
    next_second();
    until = files::journal::now_text();
  }
  const Books before = books_in(dir.path());
  const std::string beside = backup::folder_for_moment(dir.path(), until);
  EXPECT_EQ(wait_for(start_program("ZEZUZUZI", {"--restore", b, "--until", until}, "said")), 1) << c.what;
  EXPECT_NE(read_file("said").find(c.said), std::string::npos) << c.what << ":\n" << read_file("said");
  EXPECT_FALSE(fs::exists(beside)) << c.what;
  expect_same_books(books_in(dir.path()), before);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, backupPointInTimeRefused,
    ::testing::Values(
        Refusal{"books restored from an older backup and written since",
                [](const Shop& t, std::string& b, std::string&) {
                  const std::string older = t.back_up().path;
                  backupPointInTime::work([] { add_customer("C7", "Only in the later backup"); });
                  b = t.back_up().path;
                  ASSERT_TRUE(backup::restore_backup(older, t.dir).ok);
                  backupPointInTime::work([] { add_customer("C8", "Another story"); });
                },
                "CSTMST.DAT: THE JOURNAL OF THE BOOKS DOES NOT CONTINUE THE BACKUP'S"},
        Refusal{"a backup later than the moment",
                [](const Shop& t, std::string& b, std::string& until) {
                  b = t.back_up().path;
                  until = "2020-01-01 00:00";
                },
                "after 2020-01-01 00:00:59: choose an older backup"},
        Refusal{"a damaged backup (verified whole by the restore, the folder made taken away)",
                [](const Shop& t, std::string& b, std::string&) {
                  b = t.back_up().path;
                  fs::resize_file(b + "/CSTMST.DAT", 4096);
                },
                "CSTMST.DAT IS TRUNCATED"},
        Refusal{"a backup from before the journal (its manifest names no heads)",
                [](const Shop& t, std::string& b, std::string&) {
                  b = t.back_up().path;
                  backup::Manifest m;
                  std::string why;
                  ASSERT_TRUE(backup::parse_manifest(read_file(b + "/MANIFEST"), m, why)) << why;
                  m.journals.clear();
                  std::ofstream(b + "/MANIFEST", std::ios::binary | std::ios::trunc) << backup::manifest_text(m);
                },
                "The backup holds no journal of CSTMST.DAT (it was taken before the journal was kept)"},
        Refusal{"a moment that is none", [](const Shop& t, std::string& b, std::string& until) {
                  b = t.back_up().path;
                  until = "2026-02-30 10:00";
                },
                "\"2026-02-30 10:00\" is not a moment"},
        Refusal{"the entries after the backup archived",
                [](const Shop& t, std::string& b, std::string&) {
                  b = t.back_up().path;
                  backupPointInTime::work([] { ASSERT_TRUE(sell()); });
                  const backup::ArchiveResult a = backup::archive_journals(t.dir, "2999-01-01", t.place);
                  ASSERT_TRUE(a.ok) << a.why;
                },
                ".DAT: THE JOURNAL ENTRIES AFTER THE BACKUP'S WERE ARCHIVED INTO TILLMORA-"}));

class backupArchive : public backupPointInTime {
 protected:
  void SetUp() override {
    zone("UTC+12");  // yesterday, wherever the test runs: the shop is made then
    backupPointInTime::SetUp();
  }
  void TearDown() override {
    if (tz_) setenv("TZ", tz_->c_str(), 1);
    else unsetenv("TZ");
    tzset();
    backupPointInTime::TearDown();
  }
  // The local time from now on: each zone's date is a day after the other's.
  void zone(const char* tz) {
    if (!saved_) {
      saved_ = true;
      if (const char* t = std::getenv("TZ")) tz_ = t;
    }
    setenv("TZ", tz, 1);
    tzset();
  }
  static std::vector<files::JournalEntry> journal_of(KeyedFile& f) {
    std::vector<files::JournalEntry> out;
    EXPECT_EQ(f.share(), 0);
    f.journal(0, 0, [&](const files::JournalEntry& e) {
      out.push_back(e);
      return true;
    });
    f.close();
    return out;
  }

 private:
  bool saved_ = false;
  std::optional<std::string> tz_;
};

TEST_F(backupArchive, KeepsTheChangesFromTheDayOnAndTheAnchor) {
  work([] {
    ASSERT_TRUE(sell());
    add_customer("C4", "Of yesterday");
  });
  const std::vector<files::JournalEntry> old_customers = journal_of(files::CSTMST);
  zone("UTC-12");  // today
  work([] {
    ASSERT_TRUE(sell());
    change_customer("C4", "Of today");
  });
  const std::string today = files::journal::now_text().substr(0, 10);
  const std::vector<files::JournalEntry> all = journal_of(files::CSTMST);
  ASSERT_GT(all.size(), old_customers.size());

  // Refused while a station has the books open, and nothing archived then.
  {
    files::StationRegistration station(dir.path(), "tillmora");
    const backup::ArchiveResult refused = backup::archive_journals(dir.path(), today, place);
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(refused.why, "The books are open on 1 station: nothing was archived");
    EXPECT_EQ(journal_of(files::CSTMST).size(), all.size());
  }

  ASSERT_EQ(wait_for(start_program("ZEZUZUZI", {"--archive-journal", today, place}, "said")), 0) << read_file("said");
  const std::string said = read_file("said");
  const std::vector<files::JournalEntry> kept = journal_of(files::CSTMST);
  ASSERT_EQ(kept.size(), all.size() - old_customers.size());
  for (const files::JournalEntry& e : kept) EXPECT_GE(e.at.substr(0, 10), today) << e.seq;
  EXPECT_EQ(kept.front().seq, old_customers.back().seq + 1);
  EXPECT_NE(said.find("CSTMST.DAT   entries 1 to " + std::to_string(old_customers.back().seq) + " archived"),
            std::string::npos)
      << said;

  // The anchor names the backup, which holds the whole journal.
  ASSERT_EQ(files::CSTMST.share(), 0);
  int64_t seq = 0;
  std::string hash, kept_in;
  ASSERT_EQ(files::CSTMST.journal_anchor(seq, hash, kept_in), 0);
  files::CSTMST.close();
  EXPECT_EQ(seq, old_customers.back().seq);
  EXPECT_EQ(hash, old_customers.back().hash);
  const std::vector<backup::BackupEntry> backups = backup::list_backups(place);
  ASSERT_EQ(backups.size(), 1u);
  EXPECT_EQ(kept_in, backups[0].name);
  EXPECT_NE(said.find("Backed up into " + backups[0].path), std::string::npos) << said;
  bool has = false;
  std::string why, head;
  ASSERT_TRUE(backup::copy_journal_head(backups[0].path + "/CSTMST.DAT", has, seq, head, why)) << why;
  EXPECT_EQ(seq, all.back().seq);
  EXPECT_EQ(head, all.back().hash);

  // The chain goes on from the anchor: a point in time from that backup still replays.
  work([] { add_customer("C5", "After the archiving"); });
  next_second();
  const std::string into = dir.path() + "/after";
  const backup::PointInTimeResult r = backup::restore_until(backups[0].path, dir.path(), files::journal::now_text(), into);
  ASSERT_TRUE(r.ok) << r.why;
  EXPECT_TRUE(r.books.empty()) << r.books.front();
  expect_same_books(books_in(into), books_in(dir.path()));
}

TEST_F(backupArchive, ADayBeforeEveryChangeArchivesNothing) {
  work([] { ASSERT_TRUE(sell()); });
  const std::vector<files::JournalEntry> before = journal_of(files::INVOICE);
  const backup::ArchiveResult r = backup::archive_journals(dir.path(), "2000-01-01", place);
  ASSERT_TRUE(r.ok) << r.why;
  EXPECT_TRUE(r.archived.empty());
  EXPECT_EQ(journal_of(files::INVOICE).size(), before.size());
  EXPECT_FALSE(backup::archive_journals(dir.path(), "2000-13-01", place).ok);
}

}  // namespace
}  // namespace tillmora::testing
