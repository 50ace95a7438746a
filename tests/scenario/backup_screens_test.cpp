// The backup program's screens on the memory backend: its menu with the key line and help, a
// backup into the proposed place with its answer, the table of backups, a verify and a restore
// chosen from that table, and Esc back to the shell.
#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "backup/backups.h"
#include "backup/screens.h"
#include "files/journal.h"
#include "scenario/backup_fixture.h"
#include "support/help_topics.h"
#include "support/shop_seed.h"

namespace tillmora::testing {
namespace {

namespace fs = std::filesystem;

// A test here queues keys with feed() and checks with push_action(), and nothing is drawn until
// run() plays the queue. Order is the whole script: a check sees the screen left by the keys
// queued before it, so a key added or dropped shifts all that follows.
class backupScreens : public BackupShopTest {
 protected:
  // One customer, so one entry in the journal of CSTMST. The archiving test counts on that number:
  // a second customer here would make its "entries 1 to 1" and its anchor of 1 wrong.
  void seed() override { add_customer(); }
  // Runs the program on the keys fed so far; true when it ended (Esc) with every key used.
  bool run() {
    try {
      ZEZUZUZI(place);
    } catch (const screen::ScriptExhausted&) {
      // The program asked for a key after the last one fed, so a screen was still waiting.
      return false;
    }
    // Keys left over mean the program ended sooner than the script expected, which fails the test
    // as well.
    return screen::keys_left() == 0;
  }
};

TEST_F(backupScreens, TheMenuShowsItsChoicesKeysAndHelp) {
  // Queued before any key, so it looks at the menu as first drawn.
  screen::push_action([this] {
    EXPECT_EQ(screen::text_at(2, 23, 35), "B A C K U P   A N D   R E S T O R E");
    EXPECT_EQ(screen::text_at(10, 29, 19), "B-Back up the books");
    EXPECT_EQ(screen::text_at(14, 29, 21), "A-Archive the journal");
    EXPECT_EQ(screen::text_at(15, 29, 6), "Q-Quit");
    EXPECT_TRUE(on_screen(dir.path())) << "the books of this directory";
    EXPECT_TRUE(on_screen(place));
    EXPECT_EQ(screen::text_at(25, 2, 9), "F1 - Help");
    EXPECT_EQ(screen::text_at(25, 70, 10), "Esc - Exit");
  });
  feed({F1});
  screen::push_action([] { EXPECT_TRUE(on_screen("BACKUP AND RESTORE")) << "the help of the menu"; });
  // The first Esc closes the help, the second leaves the menu.
  feed({ESC, ESC});
  EXPECT_TRUE(run());
}

TEST_F(backupScreens, BackUpListVerifyAndRestore) {
  feed({ENTER});  // Back up the books
  screen::push_action([this] {
    EXPECT_TRUE(on_screen("Back up the books to:"));
    EXPECT_TRUE(on_screen(place)) << "the proposed place";
  });
  feed({ENTER});
  screen::push_action([this] {
    EXPECT_TRUE(on_screen("The books are backed up: 31 files"));
    EXPECT_TRUE(on_screen("Backup: " + place + "/TILLMORA-"));
    EXPECT_TRUE(on_screen("Shop: Corner Shop"));
  });
  // The first Enter puts away the answer, "l" and Enter choose List, and the last Enter accepts
  // the proposed place.
  feed({ENTER, "l", ENTER, ENTER});  // the answer; List, in the same place
  screen::push_action([] {
    EXPECT_TRUE(on_screen("T H E   B A C K U P S"));
    EXPECT_TRUE(on_screen("Corner Shop"));
    EXPECT_TRUE(on_screen("TILLMORA-"));
  });
  feed({ESC, "v", ENTER, ENTER});  // Verify: the place, then the table to choose from
  screen::push_action([] { EXPECT_TRUE(on_screen("Corner Shop")); });
  feed({ENTER});
  screen::push_action([] { EXPECT_TRUE(on_screen("THE BACKUP IS WHOLE")); });
  feed({ENTER});
  // Work after the backup, taken back by the restore.
  screen::push_action([] {
    // This runs in the middle of the script, when the backup is already made and verified. Written
    // before run(), C2 would be in the backup and the restore could not take it away.
    open_all();
    add_customer("C2", "After the backup");
    close_all();
  });
  // Restore is chosen, the place accepted, and the only backup in the table picked.
  feed({"r", ENTER, ENTER, ENTER});
  screen::push_action([] { EXPECT_TRUE(on_screen("The books as they stood at (blank: as the backup holds them):")); });
  feed({ENTER, ENTER});  // no moment, into the books in use
  screen::push_action([] { EXPECT_TRUE(on_screen("Caution ! The books in use are replaced by the backup")); });
  feed({"y", ENTER});
  screen::push_action([] {
    EXPECT_TRUE(on_screen("The books are restored from"));
    EXPECT_TRUE(on_screen("The books replaced are kept in"));
  });
  feed({ENTER, ESC});
  EXPECT_TRUE(run());
  ASSERT_EQ(files::CSTMST.share(), 0);
  CST.CD = "C2";
  // C2 was written only after the backup, so not finding it shows that the files were really
  // replaced, whatever the screen said.
  EXPECT_EQ(files::CSTMST.get(CST_KEY), RECORD_NOT_FOUND) << "the books of the backup";
  files::CSTMST.close();
}

TEST_F(backupScreens, ABackupThatCannotBeMadeIsTold) {
  // The stream is a temporary, closed at the end of the statement, so the file is on disk before
  // the program looks at the place.
  std::ofstream(place) << "a file where the folder of the backups should be";
  feed({ENTER, ENTER});
  screen::push_action([this] {
    EXPECT_TRUE(on_screen("THE BACKUP WAS NOT MADE:"));
    EXPECT_TRUE(on_screen(place + " cannot be made a folder for backups"));
  });
  feed({ENTER, ESC});
  EXPECT_TRUE(run());
  EXPECT_TRUE(fs::is_regular_file(place));
}

TEST_F(backupScreens, TheBooksOfAMomentIntoAFolderOfTheirOwn) {
  ASSERT_TRUE(backup::back_up(dir.path(), place).ok);
  open_all();
  add_customer("C2", "After the backup");
  close_all();
  // A minute not yet over is taken up to the last second past. A customer written at 10:00:05.3 is
  // looked for at 10:00:06.4 or later, so second 05 is complete and its change is replayed;
  // without the wait it could be left out.
  std::this_thread::sleep_for(std::chrono::milliseconds(1100));  // the customer a second past
  const std::string moment = files::journal::now_text().substr(0, 16);
  const std::string into = dir.path() + "/then";
  feed({"r", ENTER, ENTER, ENTER, "2026-13-01 10:00", ENTER});
  screen::push_action([] { EXPECT_TRUE(on_screen("\"2026-13-01 10:00\" is not a moment")); });
  feed({ENTER});
  // The refused moment is still in the field and must be deleted before the new one is typed. It
  // has 16 characters, so 19 deletes are enough.
  std::vector<screen::Step> retype(19, screen::Step(DEL));
  retype.push_back(screen::Step(moment.c_str()));
  retype.push_back(ENTER);
  feed(retype);
  screen::push_action([] { EXPECT_TRUE(on_screen("Into the folder (blank: the books in use; for a moment, a new one):")); });
  feed({into.c_str(), ENTER});
  // The captures by reference hold because run() plays this while `moment` and `into` are still in
  // scope.
  screen::push_action([&] {
    EXPECT_TRUE(on_screen("The books as they stood at " + moment)) << "no caution: the books in use stay";
    EXPECT_TRUE(on_screen("  " + into));
    EXPECT_TRUE(on_screen("THE BOOKS AGREE."));
  });
  feed({ENTER, ESC});
  EXPECT_TRUE(run());
  // The file objects are shared by the whole program, so they are pointed at the new folder for
  // this look and back again by use_settings(); the last check then concerns the books in use.
  files::use_data_directory(into);
  ASSERT_EQ(files::CSTMST.share(), 0);
  CST.CD = "C2";
  EXPECT_EQ(files::CSTMST.get(CST_KEY), 0) << "the change after the backup, replayed";
  files::CSTMST.close();
  files::use_settings();
  EXPECT_TRUE(fs::exists("CSTMST.DAT")) << "the books in use where they were";
}

TEST_F(backupScreens, TheJournalArchivedIntoABackup) {
  // The day itself is not archived, only what comes before it, so today's entry needs tomorrow's
  // date: on 2026-03-14 this gives "2026-03-15". It is the local date, as the journal's times are
  // local.
  const std::string tomorrow = [] {
    const std::time_t t = std::time(nullptr) + 86400;
    std::tm lt{};
    localtime_r(&t, &lt);
    char b[16];
    std::strftime(b, sizeof b, "%Y-%m-%d", &lt);
    return std::string(b);
  }();
  feed({"a", ENTER});
  screen::push_action([] { EXPECT_TRUE(on_screen("Archive the journal's changes dated before the day (YYYY-MM-DD):")); });
  feed({tomorrow.c_str(), ENTER});
  screen::push_action([this] {
    EXPECT_TRUE(on_screen("Back the books up, with the whole journal, to:"));
    EXPECT_TRUE(on_screen(place));
  });
  feed({ENTER});
  screen::push_action([&] {
    EXPECT_TRUE(on_screen("The journal's changes dated before " + tomorrow + " are kept in the backup"));
    EXPECT_TRUE(on_screen("  " + place + "/TILLMORA-"));
    EXPECT_TRUE(on_screen("  CSTMST.DAT: entries 1 to 1"));
  });
  feed({ENTER, ESC});
  EXPECT_TRUE(run());
  ASSERT_EQ(files::CSTMST.share(), 0);
  int64_t seq = 0;
  std::string hash, kept_in;
  ASSERT_EQ(files::CSTMST.journal_anchor(seq, hash, kept_in), 0);
  files::CSTMST.close();
  // The anchor holds the number of the last entry archived, here the seeded customer's.
  EXPECT_EQ(seq, 1);
  EXPECT_TRUE(kept_in.starts_with("TILLMORA-")) << kept_in;
}

class backupHelp : public ::testing::TestWithParam<const char*> {};

TEST_P(backupHelp, EveryTopicOfTheScreensHasTextThatFitsTheWindow) { expect_help_topic_fits(GetParam()); }

// The list is kept by hand: a help topic not named here is not checked.
INSTANTIATE_TEST_SUITE_P(Topics, backupHelp, ::testing::Values("BACKUP", "BACKPLACE", "BACKLIST", "BACKPICK", "BACKCONF", "BACKUNTL",
                                                           "BACKINTO", "BACKARCH"));

}  // namespace
}  // namespace tillmora::testing
