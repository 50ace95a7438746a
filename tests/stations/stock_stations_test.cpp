// Stock moved by several stations (separate processes) at once.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "files/records.h"
#include "masters/stock.h"
#include "support/item_records.h"
#include "support/station.h"
#include "support/temp_dir.h"

using namespace tillmora;
using tillmora::testing::Station;
using tillmora::testing::TempDir;

namespace {

// Races two station processes on one data directory to check that concurrent stock movements are
// neither lost nor done twice. The fixture writes the items and closes its files, since the
// stations open their own. Each station reports "ready", polls for a file named GO, then runs its
// moves and reports how many ended as DONE. The test must read both "ready" lines before creating
// GO, or one station could finish before the other starts. It then reopens the files and compares
// the stored balance with the reported counts.
constexpr int kStock = 1000;
// Two stations take 2 * 200 = 400 of 1000, so 600 remain and no sale should be turned down for
// lack of stock.
constexpr int kSales = 200;

class StockBetweenStations : public ::testing::Test {
 protected:
  TempDir dir;
  void SetUp() override {
    for (KeyedFile* f : {&files::ITMMST, &files::SRLMST}) {
      ASSERT_EQ(f->create(), 0);
      ASSERT_EQ(f->share(), 0);
    }
    tillmora::testing::add_item("A100", kStock);
    tillmora::testing::add_item("B200", 1, "Y");
    tillmora::testing::add_unit("B200", "ONLY-ONE");
    for (KeyedFile* f : {&files::ITMMST, &files::SRLMST}) f->close();
    // A GO file already there would let the stations start before both are ready.
    std::remove("GO");
  }
  void TearDown() override {
    for (KeyedFile* f : files::all())
      if (f->is_open()) f->close();
  }
  static void go() { std::fclose(std::fopen("GO", "w")); }
  // Reads through the shared ITM buffer, so ITMMST must be open again in this process, and the
  // previous contents of ITM are lost.
  static int32_t stock_of(const char* code) {
    CLEAR(ITM);
    ITM.CDGRP = code;
    EXPECT_EQ(files::ITMMST.get(ITM_KEY), 0);
    return ITM.QTYBAL;
  }
};

// A station that opens its files, waits for the start and then moves `request` `times` times;
// it tells how many movements were done.
int selling_station(int out, const stock::Request& request, int times) {
  if (files::ITMMST.share() != 0 || files::SRLMST.share() != 0) return 10;
  Station::tell(out, "ready");
  while (access("GO", F_OK) != 0) usleep(500);
  // A move with another outcome does not stop the loop or change the exit code; it shows only as a
  // lower count.
  int done = 0;
  for (int i = 0; i < times; ++i)
    if (stock::move(request).outcome() == stock::Outcome::DONE) ++done;
  Station::tell(out, std::to_string(done));
  return 0;
}

TEST_F(StockBetweenStations, TwoStationsSellingTheSameItemAtOnceLoseNoMovement) {
  const stock::Request sale{.op = stock::Op::INVOICE_LINE_ADDED, .line = {"A100", 1, ""}, .date = 45000};
  Station a([&](int out) { return selling_station(out, sale, kSales); });
  Station b([&](int out) { return selling_station(out, sale, kSales); });
  ASSERT_EQ(a.read_line(), "ready");
  ASSERT_EQ(b.read_line(), "ready");
  go();
  EXPECT_EQ(a.read_line(60000), std::to_string(kSales));
  EXPECT_EQ(b.read_line(60000), std::to_string(kSales));
  ASSERT_EQ(a.wait(), 0);
  ASSERT_EQ(b.wait(), 0);
  ASSERT_EQ(files::ITMMST.share(), 0);
  EXPECT_EQ(stock_of("A100"), kStock - 2 * kSales);
}

TEST_F(StockBetweenStations, OneUnitSoldByTwoStationsAtOnceLeavesStockOnce) {
  const stock::Request sale{.op = stock::Op::INVOICE_LINE_ADDED, .line = {"B200", 1, "ONLY-ONE"}};
  Station a([&](int out) { return selling_station(out, sale, 1); });
  Station b([&](int out) { return selling_station(out, sale, 1); });
  ASSERT_EQ(a.read_line(), "ready");
  ASSERT_EQ(b.read_line(), "ready");
  go();
  // An empty line counts as -100, so a silent station gives a sum of at most -99, which cannot
  // pass for the expected 1, and std::stoi never gets an empty string.
  const auto count = [](const std::string& told) { return told.empty() ? -100 : std::stoi(told); };
  const int sold = count(a.read_line(20000)) + count(b.read_line(20000));
  ASSERT_EQ(a.wait(), 0);
  ASSERT_EQ(b.wait(), 0);
  EXPECT_EQ(sold, 1);
  ASSERT_EQ(files::ITMMST.share(), 0);
  ASSERT_EQ(files::SRLMST.share(), 0);
  EXPECT_EQ(stock_of("B200"), 0);
  // ONLY-ONE was the sole serial record, so the one successful sale must leave the file empty.
  EXPECT_EQ(files::SRLMST.records(SRL_KEY1), 0);
}

}  // namespace
