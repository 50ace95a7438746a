// The real programs in tmux: the main menu's Backup/Restore hands over to the real backup
// program, whose screens back up the books and list the backup; quitting it ends the process
// that was tillmora with the terminal given back.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "terminal_driver.h"

namespace {

namespace fs = std::filesystem;
using namespace tillmora::testing;

class backupTerminal : public ShopTerminalTest {};

TEST_F(backupTerminal, TheMenuHandsOverToTheBackupProgramWhoseScreensWork) {
  ASSERT_TRUE(fs::exists(bin + "/ZEZUZUZI")) << bin;
  ASSERT_TRUE(start());
  const std::string pid = pane("#{pane_pid}");
  ASSERT_TRUE(choose(21, 6));  // B-Backup/Restore
  ASSERT_TRUE(see_at(2, 23, "B A C K U P   A N D   R E S T O R E"));
  EXPECT_TRUE(see_text("B-Back up the books"));
  EXPECT_EQ(pane("#{pane_pid}"), pid) << "the backup program took tillmora's place";
  keys({"Enter"});
  ASSERT_TRUE(see_text("Back up the books to:"));
  EXPECT_TRUE(see_text(data + "/BACKUP"));
  keys({"Enter"});
  ASSERT_TRUE(see_text("The books are backed up:"));
  keys({"Enter"});
  ASSERT_TRUE(see_text("B-Back up the books"));
  type("l");
  keys({"Enter"});
  ASSERT_TRUE(see_text("List the backups in:"));
  keys({"Enter"});
  ASSERT_TRUE(see_text("T H E   B A C K U P S"));
  EXPECT_TRUE(see_text("TILLMORA-"));
  keys({"Escape"});
  ASSERT_TRUE(see_text("Q-Quit"));
  type("q");
  keys({"Enter"});
  expect_ended(pid, "0");
  EXPECT_EQ(pane("#{alternate_on}"), "0") << "the terminal is given back";
  int backups = 0;
  for (const fs::directory_entry& e : fs::directory_iterator(data + "/BACKUP"))
    backups += fs::exists(e.path() / "MANIFEST") ? 1 : 0;
  EXPECT_EQ(backups, 1);
}

}  // namespace
