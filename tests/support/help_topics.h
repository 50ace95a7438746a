// Help topics a screen names: each is in the help file, with text that fits the help window.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "screen/help.h"

namespace tillmora::testing {

// The widest line the help window shows.
inline constexpr std::size_t kHelpWidth = 62;

// `topic` is in `file` (by default the joined help file as the build lays it out) with at least
// `min_lines` lines, none wider than the window.
inline void expect_help_topic_fits(const std::string& topic, std::string file = screen::help_path("POS.HLP"),
                                   std::size_t min_lines = 2) {
  ASSERT_FALSE(file.empty());
  std::vector<std::string> lines;
  ASSERT_EQ(screen::read_help(file, topic, lines), screen::HelpLookup::Found) << topic << " in " << file;
  EXPECT_GE(lines.size(), min_lines) << topic;
  for (const std::string& l : lines) EXPECT_LE(l.size(), kHelpWidth) << topic << ": " << l;
}

}  // namespace tillmora::testing
