// Every help topic that the company setup, customer and invoice screens name has text that fits
// the help window.
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "screen/help.h"
#include "support/help_topics.h"

namespace {

class HelpTopics : public ::testing::TestWithParam<const char*> {};

TEST_P(HelpTopics, HaveTextThatFitsTheWindow) {
  tillmora::testing::expect_help_topic_fits(GetParam());
}

INSTANTIATE_TEST_SUITE_P(
    Screens, HelpTopics,
    ::testing::Values("COMPNM", "COMPADD", "COMPCITY", "COMPST", "COMPZIP", "COMPPN", "COMPSONO", "COMPINVN",
                      "PRMQONO", "PRMWONO", "PRMPONO", "PRMRMNO", "PRMPURNO", "COMPRECN", "PRMPAYNO", "COMPSRNO",
                      "COMPFIN", "HEADHLP", "CSTTBL", "CSTCD", "CSTTYPE", "CSTNAME", "CSTCONM", "CSTADD1",
                      "CSTADD2", "CSTCITY", "CSTSTATE", "CSTZIP", "CSTWRKPN", "CSTHOMEP", "CSTTERMS", "CSTREM1",
                      "CTPTYPE", "CTPDESC", "INVTBL", "INVFRM", "INVINVNO", "INVDATE", "INVSLONO", "CSTPURNO",
                      "INVSMAN", "INVSHPVI", "INVSHPHN", "INVTXCD", "INVDEPOS", "INVCSTCD", "INVSHPCD", "INVREM",
                      "INVITMTBL", "INVITMFRM", "INIITMCD", "INIQTY", "INIRATE", "INIDISC", "INISRLNO", "ININOTE",
                      "INVPAY", "INVPAYMD", "INVPAYCK", "INVPAYAM"));

}  // namespace

namespace {

// A topic written twice would show only its first text: every topic is written once.
TEST(HelpFile, NamesEveryTopicOnce) {
  const std::string file = tillmora::screen::help_path("POS.HLP");
  std::ifstream in(file);
  std::set<std::string> seen;
  std::string line;
  while (std::getline(in, line)) {
    if (line.size() < 3 || line.front() != '[' || line.back() != ']') continue;
    EXPECT_TRUE(seen.insert(line).second) << line << " is written twice";
  }
  EXPECT_GT(seen.size(), 100u);
}

}  // namespace
