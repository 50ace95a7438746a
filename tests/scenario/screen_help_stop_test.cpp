// The help window (F1), the stop message and Ctrl-Break, on the memory screen.
#include <gtest/gtest.h>

#include <fstream>

#include "files/keyed_file.h"
#include "scenario/screen_fixture.h"
#include "support/temp_dir.h"

using namespace tillmora;
using tillmora::testing::ScreenTest;
using tillmora::testing::TempDir;

namespace {

// Binary mode writes the bytes as given, so a text that mixes \n and \r\n line ends reaches the
// help reader unchanged on any platform.
void write_file(const char* name, const std::string& text) {
  std::ofstream(name, std::ios::binary) << text;
}

}  // namespace

class screenHelp : public ScreenTest {
 protected:
  TempDir dir;
  Text<6> code;
  // This override hides the base SetUp, so it has to call it: that call installs the fresh memory
  // screen.
  void SetUp() override {
    ScreenTest::SetUp();
    code = "";
  }
  // F1 on a one-field screen; `check` runs while the help window is up.
  void press_f1(const std::string& field_topic, const std::string& screen_topic,
                std::function<void()> check, int close_key = ESC) {
    Screen s{.row = 1, .col = 1, .height = 25, .width = 80, .colour = 0x1B, .help = screen_topic,
             .items = {text(3, 3, "Customer code:"), entry(3, 20, code, pic_text(6), UPPER, field_topic),
                       entry(25, 80)}};
    OPEN_SCREEN(s);
    // Taken before F1 is queued, so it holds the screen without the help window.
    const auto before = snapshot();
    // Nothing happens yet: keys and actions only queue up here, in the order they are to play. The
    // check sits between F1 and the closing key, which is the only time the window is up.
    screen::push_key(F1);
    screen::push_action(std::move(check));
    screen::script({close_key});
    screen::push_action([before, this] {
      // The help window is gone and the screen is as it was (the field being edited).
      auto now = snapshot();
      // The field's six cells are left out of the comparison by copying them from the old picture.
      // Cells are stored row by row from 0, so row 3, columns 20 to 25 are indexes 179 to 184.
      for (int c = 20; c < 26; ++c) now[2 * 80 + c - 1] = before[2 * 80 + c - 1];
      EXPECT_EQ(now, before);
    });
    screen::script({ENTER});
    // Plays the whole queue. The field is not REQUIRED, so the final Enter ends it while still
    // blank.
    EXPECT_EQ(ACCEPT(), 1);
    CLOSE_SCREEN(s);
  }
};

TEST_F(screenHelp, ShowsTheFieldsTopic) {
  // The topic is asked for as "cstcd" but headed [CSTCD], so case must not matter. Its text runs
  // over a blank line up to the next heading, and the line before the first heading belongs to no
  // topic.
  write_file("POS.HLP",
             "; help for the tests\n[POSMAIN]\nThe main menu.\n[CSTCD]\r\nThe customer code:\n"
             "six characters, upper case.\n\n[CSTNAME]\nName.\n");
  press_f1("cstcd", "POSMAIN", [this] {
    EXPECT_TRUE(on_screen("The customer code:"));
    EXPECT_TRUE(on_screen("six characters, upper case."));
    EXPECT_FALSE(on_screen("Name."));
    EXPECT_FALSE(on_screen("help for the tests"));
  });
}

TEST_F(screenHelp, FallsBackToTheScreensTopic) {
  write_file("POS.HLP", "[POSMAIN]\nThe main menu.\n");
  press_f1("", "POSMAIN", [this] { EXPECT_TRUE(on_screen("The main menu.")); });
}

TEST_F(screenHelp, LongTopicScrolls) {
  std::string text = "[LONG]\n";
  for (int i = 1; i <= 40; ++i) text += "line " + std::to_string(i) + "\n";
  write_file("POS.HLP", text);
  Screen s{.row = 1, .col = 1, .height = 25, .width = 80, .help = "LONG", .items = {entry(25, 80)}};
  OPEN_SCREEN(s);
  screen::push_action([this] {
    EXPECT_TRUE(on_screen("line 15 "));
    EXPECT_FALSE(on_screen("line 16 "));
  });
  screen::script({PGDN});
  screen::push_action([this] {
    EXPECT_TRUE(on_screen("line 30 "));
    EXPECT_FALSE(on_screen("line 15 "));
  });
  screen::script({END});
  screen::push_action([this] { EXPECT_TRUE(on_screen("line 40 ")); });
  screen::script({ESC});
  // Called directly, without ACCEPT; it takes the queued keys itself and returns on Esc.
  screen::show_help("LONG");
  EXPECT_FALSE(on_screen("line"));
}

struct HelpFailure {
  const char* file_text;  // nullptr: no help file
  const char* help_file;
  const char* field_topic;
  const char* message;
};

class screenHelpFailures : public screenHelp, public ::testing::WithParamInterface<HelpFailure> {};

TEST_P(screenHelpFailures, SayWhatIsMissing) {
  const auto& c = GetParam();
  if (c.file_text) write_file("MY.HLP", c.file_text);
  HELP(c.help_file);
  // The message is copied into the lambda, which runs later, inside ACCEPT.
  const std::string message = c.message;
  press_f1(c.field_topic, "", [this, message] { EXPECT_TRUE(on_screen(message)) << message; }, 'x');
}

// In turn: no file, a file without the topic, and no topic named at all, since the test also
// passes an empty screen topic.
INSTANTIATE_TEST_SUITE_P(
    Texts, screenHelpFailures,
    ::testing::Values(HelpFailure{nullptr, "NOSUCH.HLP", "CSTCD", "Help file cannot be found"},
                      HelpFailure{"[OTHER]\nx\n", "MY.HLP", "CSTCD", "No help for this topic can be found"},
                      HelpFailure{"[OTHER]\nx\n", "MY.HLP", "", "No help is available"}));

class screenStop : public ScreenTest {};

TEST_F(screenStop, EscEndsTheProgram) {
  screen::push_action([this] {
    EXPECT_TRUE(on_screen("Program Stop"));
    EXPECT_TRUE(on_screen("DISK FULL"));
    EXPECT_TRUE(on_screen("Press Esc to quit program, Enter to continue"));
  });
  screen::script({ESC});
  EXPECT_THROW(STOP("DISK FULL"), ProgramExit);
}

TEST_F(screenStop, EnterCarriesOnAndRestoresTheScreen) {
  SHOW(10, 10, "underneath");
  const auto before = snapshot();
  // If 'x' counted as an answer, Enter would be left in the queue and the keys_left check below
  // would fail.
  screen::script({'x', ENTER});  // other keys are not an answer
  STOP("Something failed");
  EXPECT_EQ(snapshot(), before);
  EXPECT_EQ(screen::keys_left(), 0u);
}

TEST_F(screenStop, CtrlBreakWhileWaitingForAKeyShowsTheStopMessage) {
  Text<6> v;
  v = "";
  Screen s{.row = 1, .col = 1, .height = 5, .width = 30, .items = {entry(2, 2, v, pic_text(6))}};
  OPEN_SCREEN(s);
  screen::script({"AB"});
  screen::push_break();
  screen::push_action([this] {
    EXPECT_TRUE(on_screen("Program Stop"));
    EXPECT_TRUE(on_screen("Ctrl-Break"));
  });
  // The stop message takes this Enter, so it does not end the field; "C" then lands after "AB" and
  // gives "ABC".
  screen::script({ENTER});  // answers the stop message
  screen::push_action([this] { EXPECT_FALSE(on_screen("Ctrl-Break")); });
  screen::script({"C", ENTER});
  ACCEPT();
  EXPECT_EQ(v.trimmed(), "ABC");
}

TEST_F(screenStop, CtrlBreakThenEscEndsTheProgram) {
  screen::push_break();
  screen::script({ESC});
  // The break is noticed inside ASK, so the exception from the Esc answer comes out of ASK.
  EXPECT_THROW(ASK(), ProgramExit);
}

TEST_F(screenStop, CtrlBreakDuringAHoldWaitIsAnsweredFromTheWaitHook) {
  screen::push_break();
  screen::push_action([this] { EXPECT_TRUE(on_screen("Ctrl-Break")); });
  screen::script({ENTER, 'x'});
  // Asking does not answer the break: it stays pending until the hook shows the message and takes
  // Enter, leaving 'x' for ASK.
  EXPECT_TRUE(BREAK_PENDING());
  files::run_wait_hook();  // what a waiting hold calls
  EXPECT_FALSE(BREAK_PENDING());
  EXPECT_EQ(ASK(), 'x');  // the keys after the answer are still there
}
