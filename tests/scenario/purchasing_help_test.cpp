// Every help topic that the purchasing screens name has text that fits the help window.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "screen/help.h"

namespace {

class PurchasingHelpTopics : public ::testing::TestWithParam<const char*> {};

TEST_P(PurchasingHelpTopics, HaveTextThatFitsTheWindow) {
  const std::string file = tillmora::screen::help_path("POS.HLP");
  ASSERT_FALSE(file.empty());
  std::vector<std::string> lines;
  ASSERT_EQ(tillmora::screen::read_help(file, GetParam(), lines), tillmora::screen::HelpLookup::Found) << GetParam();
  EXPECT_GE(lines.size(), 2u);
  for (const std::string& l : lines) EXPECT_LE(l.size(), 62u) << GetParam() << ": " << l;
}

INSTANTIATE_TEST_SUITE_P(
    Screens, PurchasingHelpTopics,
    ::testing::Values("POTBL", "PROPONO", "PRODT", "PROTAXCD", "PROSHPHD", "PROWONO", "PROCOMP", "PROVNDCD",
                      "PROPRIO", "PROREMRK", "POITMTBL", "INIITMCD", "INIQTY", "INIRATE", "PURTBL", "PURNMTBL",
                      "PURPURNO", "PURDT", "PURPONO", "PURVNDNO", "PURSHPHD", "PURTAXCD", "PURVNDCD", "PURITMTB",
                      "SRLSRLNO", "UNPDPUR", "UNPDINV", "PAYTBL", "PAYPAYNO", "PAYCHQAM", "PAYDT", "PAYCHQNO",
                      "PAYVNDCD", "PAYPURNO", "PAYAMTPD", "PAYVNDNO", "RECINVNO", "RECAMTRE"));

}  // namespace
