// Every help topic that the purchasing screens name has text that fits the help window.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "screen/help.h"
#include "support/help_topics.h"

namespace {

// Runs one shared check once per topic name, so each topic passes or fails as a test of its own.
class PurchasingHelpTopics : public ::testing::TestWithParam<const char*> {};

TEST_P(PurchasingHelpTopics, HaveTextThatFitsTheWindow) {
  tillmora::testing::expect_help_topic_fits(GetParam());
}

// The list is kept by hand: a topic left out here is not checked by this suite. Without a name
// generator, cases are numbered by position, so POTBL is HaveTextThatFitsTheWindow/0 and inserting
// a name renumbers those after it.
INSTANTIATE_TEST_SUITE_P(
    Screens, PurchasingHelpTopics,
    ::testing::Values("POTBL", "PROPONO", "PRODT", "PROTAXCD", "PROSHPHD", "PROWONO", "PROCOMP", "PROVNDCD",
                      "PROPRIO", "PROREMRK", "POITMTBL", "INIITMCD", "INIQTY", "INIRATE", "PURTBL", "PURNMTBL",
                      "PURPURNO", "PURDT", "PURPONO", "PURVNDNO", "PURSHPHD", "PURTAXCD", "PURVNDCD", "PURITMTB",
                      "SRLSRLNO", "UNPDPUR", "UNPDINV", "PAYTBL", "PAYPAYNO", "PAYCHQAM", "PAYDT", "PAYCHQNO",
                      "PAYVNDCD", "PAYPURNO", "PAYAMTPD", "PAYVNDNO", "RECINVNO", "RECAMTRE"));

}  // namespace
