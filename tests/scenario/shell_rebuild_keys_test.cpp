// Rebuild Keys: the wait window, key indexes rebuilt with this procedure's own messages, damaged
// data files handed to the file utility, and files that cannot be opened stopping the program.
#include <filesystem>
#include <fstream>

#include "maintenance/rebuild_keys.h"
#include "scenario/shell_fixture.h"
#include "screen/screen.h"
#include "shell/main_menu.h"

namespace tillmora::testing {
namespace {

namespace fs = std::filesystem;

class shellRebuildKeys : public ShellTest {
 protected:
  bool wait_window_shown() const {
    for (const Cells& c : frames)
      if (text_of(c, 11, 27, 27) == "Wait. Building Index Files." && c[9 * 80 + 23].ch == 0xDA &&
          c[10 * 80 + 26].attr == 0x5B)
        return true;
    return false;
  }
  static void expect_all_open() {
    for (KeyedFile* f : files::all()) EXPECT_TRUE(f->is_open()) << f->file_name();
  }
  static int kept_copies(const std::string& name) {
    int n = 0;
    for (auto& e : fs::directory_iterator("."))
      if (e.path().filename().string().starts_with(name + ".DAT.damaged-")) ++n;
    return n;
  }
};

TEST_F(shellRebuildKeys, WithEveryFileHealthyOnlyTheWaitWindowIsShownAndRemoved) {
  open_all();
  const Cells before = snapshot();
  record();
  IDX_BUILD();
  EXPECT_TRUE(wait_window_shown());
  EXPECT_EQ(line25_messages(), std::vector<std::string>{});
  EXPECT_EQ(snapshot(), before);
  expect_all_open();
}

struct OneFileCase {
  KeyedFile* file;
  const char* message;
};

class shellRebuildOneFile : public shellRebuildKeys, public ::testing::WithParamInterface<OneFileCase> {};

TEST_P(shellRebuildOneFile, ADeletedKeyIndexShowsOnlyThatFilesMessage) {
  KeyedFile& f = *GetParam().file;
  open_all();
  f.close();
  drop_key_indexes(f);
  ASSERT_EQ(f.share(), KEY_FILE_MUST_BE_REBUILT);
  record();
  IDX_BUILD();
  EXPECT_EQ(line25_messages(), std::vector<std::string>{centre(GetParam().message, 80)});
  EXPECT_TRUE(wait_window_shown());
  expect_all_open();
  f.close();
  EXPECT_EQ(f.share(), 0) << "the keys are whole again";
}

// The messages differ from the start-up check's for several files.
INSTANTIATE_TEST_SUITE_P(
    Files, shellRebuildOneFile,
    ::testing::Values(OneFileCase{&files::ITMMST, "REBUILDING KEY FILES FOR ITEM MASTER"},
                      OneFileCase{&files::SLSORD, "REBUILDING KEY FILES FOR SALES ORDER FILE"},
                      OneFileCase{&files::QUOTOUT, "REBUILDING KEY FILES FOR QUOTOUT FILE"},
                      OneFileCase{&files::SLSMST, "REBUILDING KEY FILES FOR SLSMST FILE"},
                      OneFileCase{&files::WOITM, "REBUILDING KEY FILES FOR WOITM FILE"}));

TEST_F(shellRebuildKeys, TheFilesItDoesNotHandleAreLeftAlone) {
  open_all();
  files::CSTTYP.close();
  drop_key_indexes(files::CSTTYP);
  ASSERT_EQ(files::CSTTYP.share(), KEY_FILE_MUST_BE_REBUILT);
  record();
  IDX_BUILD();
  EXPECT_EQ(line25_messages(), std::vector<std::string>{});
  files::CSTTYP.close();
  EXPECT_EQ(files::CSTTYP.share(), KEY_FILE_MUST_BE_REBUILT);
}

TEST_F(shellRebuildKeys, ADamagedDataFileIsRepairedByTheFileUtility) {
  // The owner word is the installation's setting, whatever it is.
  std::ofstream("tillmora.conf") << "file_owner = SHOPWORD\n";
  open_all();
  for (int i = 1; i <= 40; ++i) {
    CLEAR(ITM);
    ITM.CDGRP = "AA01ITEM" + std::to_string(i);
    ITM.DESC1 = "item " + std::to_string(i);
    ASSERT_EQ(files::ITMMST.add(), 0);
  }
  files::ITMMST.close();
  {
    std::fstream f("ITMMST.DAT", std::ios::in | std::ios::out | std::ios::binary);
    f.write(std::string(16, 'Z').data(), 16);  // the file no longer says what it is
  }
  ASSERT_EQ(files::ITMMST.share(), INVALID_DATA_FILE);
  const int beeps = screen::beep_count();
  IDX_BUILD();
  EXPECT_FALSE(on_screen("cannot be started")) << screen::row_text(12);
  EXPECT_EQ(screen::beep_count(), beeps);
  ASSERT_TRUE(files::ITMMST.is_open()) << "opened again after the repair";
  EXPECT_EQ(kept_copies("ITMMST"), 1) << "the damaged original is kept";
  int n = 0;
  files::ITMMST.set(ITM_KEY);
  while (files::ITMMST.next() == 0) ++n;
  EXPECT_EQ(n, 40);
  expect_all_open();
}

struct StopCase {
  const char* name;  // the file made unusable
  bool missing;      // missing, else junk
  const char* message;
};

class shellRebuildStops : public shellRebuildKeys, public ::testing::WithParamInterface<StopCase> {};

TEST_P(shellRebuildStops, AFileThatCannotBeOpenedStopsUntilTheOperatorEndsTheProgram) {
  const StopCase& c = GetParam();
  open_all();
  KeyedFile& f = *files::by_name(c.name);
  f.close();
  fs::remove(f.file_name());
  if (!c.missing) write_junk(f.file_name());
  static std::string message;
  message = c.message;
  for (int i = 0; i < 3; ++i) {
    screen::push_action([] { EXPECT_TRUE(on_screen(message)) << screen::row_text(12); });
    feed({ENTER});
  }
  screen::push_action([] { EXPECT_TRUE(on_screen(message)); });
  feed({ESC});
  EXPECT_THROW(IDX_BUILD(), ProgramExit);
  EXPECT_EQ(screen::keys_left(), 0u);
  EXPECT_EQ(kept_copies(c.name), 0) << "no file utility for the company file";
}

INSTANTIATE_TEST_SUITE_P(
    Files, shellRebuildStops,
    ::testing::Values(StopCase{"PRMMST", true, "Cannot Open PRMMST - Error: FILE NOT FOUND"},
                      StopCase{"PRMMST", false, "Cannot Open PRMMST - Error: INVALID DATA FILE"},
                      StopCase{"TAXMST", true, "Cannot Open TAXMST - Error: FILE NOT FOUND"}));

TEST_F(shellRebuildKeys, TheMenuRunsItAsRebuildKeys) {
  open_all();
  record();
  feed({"rrr", ENTER});
  screen::push_action([this] {
    EXPECT_TRUE(wait_window_shown());
    EXPECT_TRUE(on_screen("T I L L M O R A"));
  });
  feed({ESC, "y", ENTER});
  MAIN();
  expect_all_open();
}

}  // namespace
}  // namespace tillmora::testing
