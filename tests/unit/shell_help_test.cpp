// The help topics the shell's screens name are in the help file, with text that fits the help
// window.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "screen/help.h"

namespace {

std::string shell_help() { return SHELL_HELP_FILE; }

class shellHelp : public ::testing::TestWithParam<const char*> {};

TEST_P(shellHelp, TheTopicHasARealTextThatFitsTheWindow) {
  std::vector<std::string> lines;
  ASSERT_EQ(tillmora::screen::read_help(shell_help(), GetParam(), lines), tillmora::screen::HelpLookup::Found)
      << shell_help();
  EXPECT_GE(lines.size(), 6u);
  for (const std::string& l : lines) EXPECT_LE(l.size(), 62u) << "too wide for the help window: " << l;
}

// The main menu, the frame behind its procedures, the exit confirmation, and the keys.
INSTANTIATE_TEST_SUITE_P(Topics, shellHelp, ::testing::Values("POSMAIN", "MAINMENU", "QUITPGM", "KEYS"));

TEST(shellHelpKeys, TheKeysTopicNamesTheFallbacksOfPlainTerminals) {
  std::vector<std::string> lines;
  tillmora::screen::read_help(shell_help(), "KEYS", lines);
  std::string all;
  for (const std::string& l : lines) all += l + "\n";
  for (const char* want : {"F10 or Ctrl+J", "F9", "Esc, then a letter", "extended-keys on"})
    EXPECT_NE(all.find(want), std::string::npos) << want;
}

}  // namespace
