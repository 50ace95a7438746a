// The help topics the shell's screens name are in the help file, with text that fits the help
// window.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "screen/help.h"
#include "support/help_topics.h"

namespace {

std::string shell_help() { return SHELL_HELP_FILE; }

class shellHelp : public ::testing::TestWithParam<const char*> {};

TEST_P(shellHelp, TheTopicHasARealTextThatFitsTheWindow) {
  tillmora::testing::expect_help_topic_fits(GetParam(), shell_help(), 6);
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
