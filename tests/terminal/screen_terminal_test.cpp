// The real program against the terminal it is given (tmux): a terminal type it cannot use is
// refused on standard error, a window smaller than 80 x 25 says what to do and lets no key act
// behind its message, an xterm is asked to grow and given its size back, and an arrow key whose
// bytes come apart (a slow remote link) stays one key.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "terminal_driver.h"

namespace {

using namespace tillmora::testing;

class terminalScreen : public ShopTerminalTest {
 protected:
  // Starts `command` in the data directory in a window of 80 columns and `rows` rows; the pane is
  // kept after the program ends, so that its last words and exit status can be read.
  ::testing::AssertionResult launch(int rows, const std::vector<std::string>& command) {
    // Set before the pane exists: a program refused at once would otherwise take the server with it.
    std::vector<std::string> args = {"start-server", ";", "set-option", "-gw", "remain-on-exit", "on", ";",
                                     "new-session", "-d", "-x", "80", "-y", std::to_string(rows),
                                     "-s", "shop", "-c", data};
    args.insert(args.end(), command.begin(), command.end());
    if (tmux(args) != 0) return ::testing::AssertionFailure() << "tmux did not start the program";
    started_ = true;
    return ::testing::AssertionSuccess();
  }
  static void pause_ms(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
  // Waits for `text` in what the pane has shown, its history too, wrapped lines joined.
  ::testing::AssertionResult see_said(const std::string& text) {
    std::string all;
    if (eventually([&] {
          tmux({"capture-pane", "-p", "-J", "-S", "-100", "-t", "shop"}, &all);
          return all.find(text) != std::string::npos;
        }, kPatience))
      return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "waited in vain for \"" << text << "\"; the pane:\n" << all;
  }
};

struct UnusableTerm {
  const char* term;
  const char* says;
};

class terminalUnusable : public terminalScreen, public ::testing::WithParamInterface<UnusableTerm> {};

TEST_P(terminalUnusable, IsRefusedWithAMessageAndAnExitStatus) {
  ASSERT_TRUE(launch(25, {"env", std::string("TERM=") + GetParam().term, bin + "/tillmora"}));
  ASSERT_TRUE(see_said(GetParam().says));
  EXPECT_TRUE(see_said("for example TERM=xterm-256color"));
  ASSERT_TRUE(eventually([&] { return pane("#{pane_dead}") == "1"; }, kPatience)) << dump(capture());
  if (eventually([&] { return !pane("#{pane_dead_status}").empty(); }, 3000)) {
    EXPECT_EQ(pane("#{pane_dead_status}"), "1");
  }
  // Nothing of the program's screens was drawn before it gave up.
  EXPECT_FALSE(shows(capture(), "W E L C O M E"));
}

INSTANTIATE_TEST_SUITE_P(Types, terminalUnusable,
                         ::testing::Values(UnusableTerm{"nosuchterm", "tillmora: the terminal type \"nosuchterm\""},
                                           UnusableTerm{"dumb", "cannot place text on the screen"}),
                         [](const auto& info) { return std::string(info.param.term); });

TEST_F(terminalScreen, ATooSmallWindowSaysWhatToDoAndKeysWaitUntilItFits) {
  ASSERT_TRUE(launch(24, {bin + "/tillmora"}));
  ASSERT_TRUE(see_at(1, 1, "This terminal is 80 x 24: Tillmora needs 80 x 25."));
  EXPECT_TRUE(see_text("Make the window at least 80 columns wide and 25 rows high."));
  EXPECT_TRUE(see_text("set -g status off"));
  EXPECT_TRUE(see_text("or a 26-row window"));
  // Past the welcome screen and out through the exit confirmation, blind: none of it may act.
  for (const char* k : {"Enter", "Escape"}) {
    keys({k});
    pause_ms(300);
  }
  type("y");
  pause_ms(300);
  keys({"Enter"});
  pause_ms(1000);
  EXPECT_EQ(pane("#{pane_dead}"), "0") << "the program ended behind the message";
  // Made smaller still: told again at the new size.
  tmux({"resize-window", "-t", "shop", "-x", "80", "-y", "22"});
  ASSERT_TRUE(see_at(1, 1, "This terminal is 80 x 22: Tillmora needs 80 x 25."));
  // Grown to 25 rows: the welcome screen that was waiting all along.
  tmux({"resize-window", "-t", "shop", "-x", "80", "-y", "25"});
  ASSERT_TRUE(see_at(3, 40, "W E L C O M E   T O"));
  keys({"Enter"});
  ASSERT_TRUE(see("the main menu", main_menu_shown));
  ASSERT_TRUE(quit());
}

TEST_F(terminalScreen, AnXtermIsAskedFor80x25AndGivenItsSizeBackAtTheEnd) {
  // What the program writes to its terminal is recorded from the start: it waits until the
  // recording runs.
  const std::string record = dir.path() + "/output.bin";
  ASSERT_TRUE(launch(24, {"env", "TERM=xterm-256color", "sh", "-c", "sleep 1; exec \"$0\"", bin + "/tillmora"}));
  tmux({"pipe-pane", "-o", "-t", "shop", "cat >> '" + record + "'"});
  ASSERT_TRUE(see_text("Tillmora needs 80 x 25"));
  tmux({"resize-window", "-t", "shop", "-x", "80", "-y", "25"});
  ASSERT_TRUE(see_at(3, 40, "W E L C O M E   T O"));
  keys({"Enter"});
  ASSERT_TRUE(quit());
  std::string out;
  ASSERT_TRUE(eventually([&] {
    std::ifstream in(record, std::ios::binary);
    out.assign(std::istreambuf_iterator<char>(in), {});
    return out.find("\033[8;24;80t") != std::string::npos;
  }, 5000)) << "the size put back at the end";
  const auto asked = out.find("\033[8;25;80t");
  ASSERT_NE(asked, std::string::npos) << "80 x 25 asked for at the start";
  EXPECT_LT(asked, out.find("\033[8;24;80t"));
}

TEST_F(terminalScreen, AnArrowKeyWhoseBytesComeApartIsOneKey) {
  ASSERT_TRUE(start());
  ASSERT_EQ(menu_highlight(capture()).first, 7);
  // Down as a slow link delivers it: Esc, then "[B" 60 ms later.
  keys({"Escape"});
  pause_ms(60);
  type("[B");
  ASSERT_TRUE(see("the highlight on the second item", [](const Screen& s) { return menu_highlight(s).first == 8; }));
  EXPECT_FALSE(shows(capture(), "Caution ! You are about to exit program"));
  // And in three pieces, as the hex bytes the terminal sends.
  tmux({"send-keys", "-t", "shop", "-H", "1b"});
  pause_ms(60);
  tmux({"send-keys", "-t", "shop", "-H", "5b"});
  pause_ms(60);
  tmux({"send-keys", "-t", "shop", "-H", "42"});
  ASSERT_TRUE(see("the highlight on the third item", [](const Screen& s) { return menu_highlight(s).first == 9; }));
  EXPECT_FALSE(shows(capture(), "Caution ! You are about to exit program"));
  // A lone Esc is still the Esc key once nothing follows.
  ASSERT_TRUE(quit());
}

TEST_F(terminalScreen, TheEscDelayOfTheDataDirectorysSettingsIsUsed) {
  std::ofstream(data + "/tillmora.conf") << "# a local terminal\nesc_delay = 25\n";
  ASSERT_TRUE(start());
  keys({"Escape"});
  pause_ms(60);
  type("[B");
  // 60 ms is past this delay: the Esc stands alone and asks to leave the program.
  EXPECT_TRUE(see_at(15, 22, "Caution ! You are about to exit program"));
}

}  // namespace
