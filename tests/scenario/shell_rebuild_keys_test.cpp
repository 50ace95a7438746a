// Rebuild Keys: the wait window, key indexes rebuilt with this procedure's own messages, damaged
// data files handed to the file utility, and files that cannot be opened stopping the program.
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <thread>

#include "files/salvage.h"
#include "files/settings.h"
#include "files/unit.h"
#include "maintenance/rebuild_keys.h"
#include "scenario/shell_fixture.h"
#include "screen/screen.h"
#include "shell/main_menu.h"
#include "shell/startup.h"
#include "support/programs.h"
#include "support/station.h"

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


// ---- A repair that is killed -----------------------------------------------------------------

std::string contents(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The real file utility, started for ITMMST with the installation's owner word; its pid.
pid_t start_cfil() { return start_program("CFIL", {setting("file_owner"), "ITMMST", "/V"}, "/dev/null"); }

// An item file of 300 items whose header is damaged, and the checks of what a killed repair
// leaves: the next start finds the damaged original as it was or every item in a whole file,
// never an empty or a partly filled one; Rebuild Keys then completes the repair.
class shellKilledRepair : public shellRebuildKeys {
 protected:
  static constexpr int kItems = 300;
  std::string damaged_;

  void SetUp() override {
    shellRebuildKeys::SetUp();
    open_all();
    for (int i = 1; i <= kItems; ++i) {
      CLEAR(ITM);
      ITM.CDGRP = "AA01ITEM" + std::to_string(i);
      ITM.DESC1 = "item " + std::to_string(i);
      ITM.QTYBAL = i;
      ASSERT_EQ(files::ITMMST.add(), 0);
    }
    close_all();
    files::testing::close_unit_connection();
  }
  void damage_header() {
    {
      std::fstream f("ITMMST.DAT", std::ios::in | std::ios::out | std::ios::binary);
      f.write(std::string(16, 'Z').data(), 16);
    }
    damaged_ = contents("ITMMST.DAT");
  }
  // The directory as it was before the repair.
  void restore() {
    close_all();
    for (auto& e : fs::directory_iterator(".")) {
      const std::string n = e.path().filename().string();
      if (n.starts_with("ITMMST.DAT") || n.starts_with(".ITMMST.DAT")) fs::remove_all(e.path());
    }
    std::ofstream("ITMMST.DAT", std::ios::binary) << damaged_;
  }
  // The items of the open file: all of them, each as it was added.
  static void expect_every_item(const std::string& when) {
    int n = 0;
    files::ITMMST.set(ITM_KEY);
    while (files::ITMMST.next() == 0) {
      const int i = std::stoi(ITM.CDGRP.trimmed().substr(8));
      EXPECT_EQ(ITM.DESC1.trimmed(), "item " + std::to_string(i)) << when;
      EXPECT_EQ(ITM.QTYBAL, i) << when;
      ++n;
    }
    EXPECT_EQ(n, kItems) << when;
    EXPECT_EQ(files::ITMMST.records(ITM_KEY), kItems) << when;
  }
  // The program starts and comes to the menu; the item file is the damaged original, left
  // closed, or the whole fresh file. Then Rebuild Keys completes what the repair left undone.
  void expect_start_then_repair(const std::string& when) {
    static std::string damaged, now;
    damaged = damaged_;
    now = when;
    feed({ENTER});
    if (contents("ITMMST.DAT") == damaged_) {
      screen::push_action([] {
        EXPECT_EQ(screen::row_text(25), centre("CANNOT OPEN ITMMST.DAT - RUN REBUILD KEYS", 80)) << now;
      });
      feed({ENTER});
    }
    screen::push_action([] {
      EXPECT_TRUE(on_screen("T I L L M O R A")) << now;
      if (files::ITMMST.is_open()) {
        expect_every_item(now);
      } else {
        EXPECT_EQ(contents("ITMMST.DAT"), damaged) << now << ": the original is there as it was";
      }
    });
    then_quit();
    ZEB();
    EXPECT_EQ(screen::keys_left(), 0u) << when;
    IDX_BUILD();
    ASSERT_TRUE(files::ITMMST.is_open()) << when;
    expect_every_item(when + ", then Rebuild Keys");
    EXPECT_FALSE(fs::exists("ITMMST.DAT-journal")) << when;
    EXPECT_EQ(kept_copies("ITMMST"), 1) << when << ": one copy of the original, however often repaired";
  }
  // The working files of a repair (a killed one may leave them; the next repair removes them).
  static int leftovers() {
    int n = 0;
    for (auto& e : fs::directory_iterator("."))
      if (e.path().filename().string().starts_with(".ITMMST")) ++n;
    return n;
  }
};

TEST_F(shellKilledRepair, KilledAtEachStepTheRepairLeavesTheOriginalOrTheWholeFreshFile) {
  damage_header();
  int n = 1;
  for (;; ++n) {
    ASSERT_LT(n, 100) << "the repair never completes";
    restore();
    Station repair([n](int) {
      int steps = 0;
      files::testing::set_salvage_step_hook([&] {
        if (++steps == n) kill(getpid(), SIGKILL);
      });
      return salvage(files::ITMMST).status.ok() ? 0 : 1;
    });
    const int rc = repair.wait();
    if (rc == 0) break;
    ASSERT_EQ(rc, -SIGKILL) << "the repair failed on its own at step " << n;
    expect_start_then_repair("killed at step " + std::to_string(n));
  }
  EXPECT_GE(n, 8) << "fewer steps than the repair has";
  expect_start_then_repair("not killed");
  EXPECT_EQ(leftovers(), 0);
}

TEST_F(shellKilledRepair, TheFileUtilityKilledAtRandomMomentsNeverEmptiesTheFile) {
  damage_header();
  restore();
  const auto t0 = std::chrono::steady_clock::now();
  ASSERT_EQ(wait_for(start_cfil()), 0);
  const auto whole = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - t0);
  const unsigned seed = std::random_device{}();
  std::mt19937 random(seed);
  std::uniform_int_distribution<long> moment(0, whole.count() * 6 / 5);
  for (int round = 1; round <= 25; ++round) {
    restore();
    const pid_t pid = start_cfil();
    const long at = moment(random);
    std::this_thread::sleep_for(std::chrono::microseconds(at));
    kill(pid, SIGKILL);
    const int rc = wait_for(pid);
    ASSERT_TRUE(rc == 0 || rc == -SIGKILL) << rc;
    expect_start_then_repair("round " + std::to_string(round) + ", killed after " + std::to_string(at) +
                             " us (seed " + std::to_string(seed) + ")");
    if (HasFailure()) break;
  }
}

// A station killed in the middle of a write leaves the file changed and a hot journal beside it
// that holds what the file was. The repair reads the file as it was committed, and the journal
// goes with the kept copy: left beside the fresh file, it would be played into it.
TEST_F(shellKilledRepair, AHotJournalBelongsToTheOriginalAndGoesWithTheKeptCopy) {
  const std::string committed = contents("ITMMST.DAT");
  Station writer([](int) {
    sqlite3* db = nullptr;
    sqlite3_open("ITMMST.DAT", &db);
    sqlite3_exec(db, "PRAGMA cache_size=2; BEGIN IMMEDIATE; UPDATE ITMMST SET DESC1='uncommitted', QTYBAL=-1",
                 nullptr, nullptr, nullptr);
    kill(getpid(), SIGKILL);  // before the commit
    return 0;
  });
  ASSERT_EQ(writer.wait(), -SIGKILL);
  ASSERT_TRUE(fs::exists("ITMMST.DAT-journal"));
  ASSERT_NE(contents("ITMMST.DAT"), committed) << "the uncommitted change reached the file";
  const std::string journal = contents("ITMMST.DAT-journal");
  const std::string original = contents("ITMMST.DAT");
  ASSERT_EQ(wait_for(start_cfil()), 0);
  ASSERT_EQ(kept_copies("ITMMST"), 2) << "the original and its journal";
  EXPECT_FALSE(fs::exists("ITMMST.DAT-journal"));
  for (auto& e : fs::directory_iterator(".")) {
    const std::string n = e.path().filename().string();
    if (!n.starts_with("ITMMST.DAT.damaged-")) continue;
    EXPECT_EQ(contents(n), n.ends_with("-journal") ? journal : original) << n << " is kept as it was found";
  }
  // The next start opens the fresh file with every item as committed.
  feed({ENTER});
  screen::push_action([] {
    ASSERT_TRUE(files::ITMMST.is_open());
    expect_every_item("after the repair");
  });
  then_quit();
  ZEB();
  EXPECT_EQ(screen::keys_left(), 0u);
}

}  // namespace
}  // namespace tillmora::testing
