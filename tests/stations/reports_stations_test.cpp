// Two stations building and routing reports at the same time on one data directory: each has a
// report file of its own, so neither sees the other's lines and leaving one routing menu (which
// deletes that station's report) leaves the other's report alone.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "files/records.h"
#include "reports/report_run.h"
#include "reports/routing.h"
#include "screen/memory_backend.h"
#include "shell/globals.h"
#include "support/station.h"
#include "support/temp_dir.h"

using namespace tillmora;
using tillmora::testing::eventually;
using tillmora::testing::read_file;
using tillmora::testing::Station;
using tillmora::testing::TempDir;
namespace fs = std::filesystem;

namespace {


// A station that builds a one-line report to the screen and, in its routing menu, tells the
// parent where its report file is, waits for the file `go` to appear, checks that its report
// holds its own line only, and leaves the menu with Esc. Exit 0 when all held.
int reporting_station(int out, const std::string& line, const std::string& go) {
  screen::use_memory_backend();
  reset_globals();
  for (KeyedFile* f : {&files::RP3PNTR, &files::RP3PORT})
    if (f->share() != 0) return 10;
  PRINTTOSCREEN = "Y";
  const Section s{.rows = 1, .items = {{0, 1, line}}};
  int rc = 0;
  fs::path mine;
  screen::push_action([&] {
    mine = report_file_path(kReportFileName);
    Station::tell(out, mine.string());
    if (!eventually([&] { return fs::exists(go); }, 20000)) rc = 11;
    if (read_file(mine) != line + "\r\n") rc = 12;
  });
  screen::push_key(ESC);
  try {
    run_report({}, [&](Report& r) { r.print(s); });
  } catch (const screen::ScriptExhausted&) {
    return 13;
  }
  if (fs::exists(mine)) return 14;  // Esc deletes this station's report
  return rc;
}

}  // namespace

TEST(reportsStations, EachStationRoutesItsOwnReport) {
  TempDir dir;
  for (KeyedFile* f : {&files::RP3PNTR, &files::RP3PORT}) ASSERT_EQ(f->create(), 0) << ERROR();
  Station a([](int out) { return reporting_station(out, "REPORT OF STATION A", "A_GO"); });
  const std::string path_a = a.read_line();
  ASSERT_FALSE(path_a.empty());
  Station b([](int out) { return reporting_station(out, "REPORT OF STATION B", "B_GO"); });
  const std::string path_b = b.read_line();
  ASSERT_FALSE(path_b.empty());
  EXPECT_NE(path_a, path_b);
  EXPECT_EQ(fs::path(path_a).filename(), kReportFileName);
  std::ofstream("A_GO").put('x');
  EXPECT_EQ(a.wait(), 0);
  EXPECT_FALSE(fs::exists(path_a));
  EXPECT_TRUE(fs::exists(path_b)) << "station A's Esc left station B's report alone";
  std::ofstream("B_GO").put('x');
  EXPECT_EQ(b.wait(), 0);
  EXPECT_FALSE(fs::exists(path_b));
}
