// Backup/Restore: the backup program takes this program's place (in a child process, which it
// replaces), and a backup program that cannot be started is named and the menu comes back.
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "scenario/shell_fixture.h"
#include "screen/screen.h"
#include "shell/main_menu.h"
#include "shell/startup.h"
#include "support/station.h"
#include "support/temp_dir.h"

namespace tillmora::testing {
namespace {

namespace fs = std::filesystem;

class shellBackup : public ShellTest {
 protected:
  std::string bin = dir.path() + "/fakebin";
  void SetUp() override {
    ShellTest::SetUp();
    fs::create_directory(bin);
  }
  void put_program(const std::string& content, fs::perms mode = fs::perms::owner_all) {
    std::ofstream(bin + "/ZEZUZUZI") << content;
    fs::permissions(bin + "/ZEZUZUZI", mode);
  }
  // The child's PATH: the fake programs' directory first, then what the shell scripts need.
  void child_path() const { setenv("PATH", (bin + ":/usr/bin:/bin").c_str(), 1); }
};

TEST_F(shellBackup, TheBackupProgramTakesThePlaceOfTillmora) {
  files::PRMMST.create();
  put_program(
      "#!/bin/sh\n"
      "{ echo \"arguments: $#\"; pwd; ls -l /proc/$$/fd; } > backup-ran\n"
      "exit 42\n");
  Station child([this](int) {
    child_path();
    screen::use_memory_backend();
    feed({ENTER, "b", ENTER});
    ZEB();
    return 3;  // the menu came back: the hand-over did not happen
  });
  EXPECT_EQ(child.wait(), 42) << "the process became the backup program";
  const std::string marker = read_file("backup-ran");
  EXPECT_NE(marker.find("arguments: 0"), std::string::npos) << marker;
  EXPECT_NE(marker.find(dir.path()), std::string::npos) << "started in the data directory";
  EXPECT_EQ(marker.find(".DAT"), std::string::npos) << "the data files were closed:\n" << marker;
  EXPECT_EQ(marker.find(".LCK"), std::string::npos) << marker;
}

struct FailCase {
  const char* program;  // the fake program's content; nullptr: there is none
  const char* reason;   // in the message
};

class shellBackupFails : public shellBackup, public ::testing::WithParamInterface<FailCase> {};

TEST_P(shellBackupFails, ABackupProgramThatCannotStartIsNamedAndTheMenuComesBack) {
  const FailCase& c = GetParam();
  if (c.program) put_program(c.program);
  open_all();
  Station child([this](int out) {
    child_path();
    screen::use_memory_backend();
    feed({"b", ENTER});
    screen::push_action([out] {
      // The window's lines joined again, as one text.
      std::string shown;
      for (int r = 2; r <= 24; ++r) {
        std::string line(trim(screen::text_at(r, 14, 54)));
        if (!line.empty()) shown += line + " ";
      }
      Station::tell(out, shown.find("The backup program ZEZUZUZI cannot be started: ") != std::string::npos
                             ? "named" : "not named: " + shown);
      Station::tell(out, shown.find(GetParam().reason) != std::string::npos ? "reason" : "no reason: " + shown);
      const bool frame = on_screen("Print to Screen(Alt_P) :") && screen::text_at(24, 52, 3) == "ON ";
      Station::tell(out, frame ? "frame" : "no frame");
    });
    feed({'x'});
    screen::push_action([out] {
      const bool menu = on_screen("MASTER FILES") && !on_screen("ZEZUZUZI");
      Station::tell(out, menu ? "menu" : "no menu");
      Station::tell(out, files::CSTMST.is_open() && files::RP3CNFG.is_open() ? "open" : "closed");
    });
    then_quit();
    MAIN();
    return 0;
  });
  EXPECT_EQ(child.read_line(), "named");
  EXPECT_EQ(child.read_line(), "reason");
  EXPECT_EQ(child.read_line(), "frame");
  EXPECT_EQ(child.read_line(), "menu");
  EXPECT_EQ(child.read_line(), "open") << "the data files are open again";
  EXPECT_EQ(child.wait(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Programs, shellBackupFails,
    ::testing::Values(FailCase{nullptr, "started: it is not in "},
                      // No interpreter line: run as it is, never through a shell.
                      FailCase{"echo this would run in a shell\n", "started: Exec format error"}));

}  // namespace
}  // namespace tillmora::testing
