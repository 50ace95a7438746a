// Document numbers and the company setup between stations (separate processes).
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <set>
#include <string>

#include "files/records.h"
#include "masters/company.h"
#include "masters/doc_numbers.h"
#include "screen/backend.h"
#include "screen/cells.h"
#include "screen/keys.h"
#include "screen/memory_backend.h"
#include "shell/globals.h"
#include "support/station.h"
#include "support/temp_dir.h"

using namespace tillmora;
using tillmora::testing::Station;
using tillmora::testing::TempDir;

namespace {

class NumbersBetweenStations : public ::testing::Test {
 protected:
  TempDir dir;
  void SetUp() override {
    for (KeyedFile* f : {&files::PRMMST, &files::INVOICE}) {
      ASSERT_EQ(f->create(), 0);
      ASSERT_EQ(f->share(), 0);
    }
    CLEAR(PRM);
    PRM.NAME = "Shop";
    ASSERT_EQ(files::PRMMST.add(), 0);
    for (KeyedFile* f : {&files::PRMMST, &files::INVOICE}) f->close();
  }
  void TearDown() override {
    for (KeyedFile* f : files::all())
      if (f->is_open()) f->close();
  }
  static void touch(const char* name) { std::fclose(std::fopen(name, "w")); }
};

// A station that proposes an invoice number, waits until told, then saves the invoice the way
// the invoice form does (confirming again as often as the number moves on).
int invoicing_station(int out) {
  if (files::PRMMST.share() != 0 || files::INVOICE.share() != 0) return 10;
  CLEAR(INV);
  INV.INVNO = propose_number(Counter::INVNO);
  Station::tell(out, "proposed " + std::to_string(INV.INVNO));
  while (access("GO", F_OK) != 0) usleep(1000);
  for (int tries = 0; tries < 20; ++tries) {
    switch (add_numbered(files::INVOICE, INV.INVNO, Counter::INVNO)) {
      case Numbered::ADDED: Station::tell(out, "added " + std::to_string(INV.INVNO)); return 0;
      case Numbered::RENUMBERED: continue;  // the operator confirms the new number
      case Numbered::FAILED: return 11;
    }
  }
  return 12;
}

TEST_F(NumbersBetweenStations, TwoStationsProposingTheSameNumberEndWithTwoNumbers) {
  for (int round = 0; round < 5; ++round) {
    std::remove("GO");
    Station a(invoicing_station), b(invoicing_station);
    const std::string pa = a.read_line(), pb = b.read_line();
    ASSERT_EQ(pa, pb) << "both stations propose the same number";
    touch("GO");
    const std::string da = a.read_line(), db = b.read_line();
    ASSERT_EQ(a.wait(), 0);
    ASSERT_EQ(b.wait(), 0);
    EXPECT_NE(da, db);
  }
  ASSERT_EQ(files::INVOICE.share(), 0);
  ASSERT_EQ(files::PRMMST.share(), 0);
  std::set<int> numbers;
  files::INVOICE.set(INV_NOKEY);
  while (files::INVOICE.next() == 0) numbers.insert(INV.INVNO);
  EXPECT_EQ(numbers, (std::set<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
  ASSERT_EQ(files::PRMMST.get(1), 0);
  EXPECT_EQ(PRM.INVNO, 10);
}

TEST_F(NumbersBetweenStations, ACompanySetupSavedAfterAnotherStationTookANumberIsRefusedOnce) {
  screen::use_memory_backend();
  reset_globals();
  ASSERT_EQ(files::PRMMST.share(), 0);
  ASSERT_EQ(files::INVOICE.share(), 0);
  bool seen_message = false;
  screen::clear_script();
  screen::type("Corner Shop");
  screen::push_action([] {
    // Another station issues invoice number 1 while the setup is open.
    Station other([](int) {
      if (files::PRMMST.share() != 0) return 10;
      return next_number(Counter::INVNO) == 1 ? 0 : 11;
    });
    EXPECT_EQ(other.wait(), 0);
  });
  screen::push_key(CTRL_ENTER);  // field 2 onwards: the header window opens from field 18
  screen::push_key(CTRL_ESC);    // close it without saving: the form saves on its field 19
  screen::push_action([&] {
    for (int r = 1; r <= 25; ++r)
      if (screen::row_text(r).find("CHANGED BY ANOTHER STATION") != std::string::npos) seen_message = true;
  });
  screen::type("Corner Shop");  // the stored values came back: type the change again
  screen::push_key(CTRL_ENTER);
  screen::push_key(CTRL_ESC);
  PRMFRM();
  EXPECT_TRUE(seen_message);
  EXPECT_EQ(screen::keys_left(), 0u);
  ASSERT_EQ(files::PRMMST.get(1), 0);
  EXPECT_EQ(PRM.NAME.trimmed(), "Corner Shop");
  EXPECT_EQ(PRM.INVNO, 1);  // the other station's counter survives
}

}  // namespace
