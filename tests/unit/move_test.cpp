// tillmora-move: a shop's books moved from its data files to a PostgreSQL schema and back come
// out record for record as they went in, with their record numbers, notes and working keys; a
// target that holds records, or a shop open at a station, is refused with nothing changed.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>

#include "files/records.h"
#include "files/stations.h"
#include "maintenance/books_check.h"
#include "maintenance/books_snapshot.h"
#include "support/postgres_shop.h"
#include "support/programs.h"
#include "support/shop_seed.h"
#include "support/station.h"
#include "support/temp_dir.h"

using namespace tillmora;
using namespace tillmora::testing;
namespace fs = std::filesystem;

namespace {

// What a shop's books hold, file by file: every record's bytes by record number, the notes, and
// the last record number given out (the next ADD gets the one after it).
struct FileContents {
  std::map<int64_t, std::string> records;
  std::map<std::string, int64_t> notes;
  int64_t last = 0;
  bool operator==(const FileContents&) const = default;
};
using ShopContents = std::map<std::string, FileContents>;

// Reads the books of `dir` through the layer (records by number) and the snapshot (which
// numbers and notes there are).
ShopContents contents_of(const std::string& dir) {
  const fs::path back = fs::current_path();
  fs::current_path(dir);
  std::vector<std::string> names;
  for (KeyedFile* f : files::all()) names.push_back(f->layout().name);
  ShopContents out;
  {
    // A file the shop has not made holds nothing.
    const std::unique_ptr<books::Snapshot> s = books::take_snapshot(names);
    for (const std::string& f : s->findings)
      EXPECT_NE(f.find("CANNOT BE READ: FILE NOT FOUND"), std::string::npos) << dir << ": " << f;
    for (const std::string& n : names) {
      if (!s->readable(n)) continue;
      FileContents& c = out[n];
      s->rows(n, "SELECT RECNO FROM " + n, [&](const books::Row& r) { c.records[r.whole(0)]; });
      s->notes(n, "", [&](std::string_view name, int64_t v) {
        if (v != 0) c.notes[std::string(name)] = v;
      });
      s->last_record(n, c.last);
    }
  }
  for (KeyedFile* f : files::all()) {
    if (!out.count(f->layout().name)) continue;
    EXPECT_EQ(f->share(), 0) << dir << ": " << f->file_name() << ": " << ERROR();
    for (auto& [recno, bytes] : out[f->layout().name].records) {
      EXPECT_EQ(f->get(static_cast<int32_t>(recno)), 0) << f->file_name() << " " << recno;
      bytes = f->snapshot();
    }
    f->close();
  }
  fs::current_path(back);
  return out;
}

struct Moved {
  int code;
  std::string output;
};

Moved move(const std::vector<std::string>& args) {
  const std::string log = fs::temp_directory_path() / ("move-" + std::to_string(getpid()) + ".out");
  const int code = wait_for(start_program("tillmora-move", args, log));
  std::ifstream in(log);
  std::stringstream ss;
  ss << in.rdbuf();
  fs::remove(log);
  return {code, ss.str()};
}

bool ends_with(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// A seeded shop on its data files in `from` (the current directory while it is made), with
// record numbers that the files no longer hold (between records and after the last), and a note
// beside files other than the items.
class MovingAShop : public ::testing::Test {
 protected:
  TempDir from;
  std::string to_dir(const char* name) {
    const std::string d = from.path() + "-" + name;
    made_.push_back(d);
    return d;
  }
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(make_new_shop());
    add_salesperson();
    add_tax_code("01", 8.25, "County");
    add_customer("C1");
    add_customer("C2", "Gone Customer");
    add_customer("C3", "Third Customer");
    add_customer("C4", "Gone Too");
    for (const char* gone : {"C2", "C4"}) {
      CST.CD = gone;
      ASSERT_EQ(files::CSTMST.get(CST_KEY), 0);
      ASSERT_EQ(files::CSTMST.erase(), 0);
    }
    ASSERT_EQ(files::CSTMST.add_to_note("LAST VISIT:3", 20261224), 0);
    add_vendor();
    add_stocked_item("IT1", 15, 25, "N", 10.00, 6.50);
    add_stocked_item("\x80" "A VA", 3, 3);  // a code beyond ASCII (C cedilla)
    add_invoice_received_in_full();
    add_sales_order(1);
    ASSERT_TRUE(store_counter(Counter::SONO, 1));
    for (KeyedFile* f : files::all()) f->close();
    ASSERT_EQ(joined_check(from.path()), "");
  }
  void TearDown() override {
    for (KeyedFile* f : files::all())
      if (f->is_open()) f->close();
    std::error_code ec;
    for (const std::string& d : made_) fs::remove_all(d, ec);
  }
  static std::string joined_check(const std::string& dir) {
    const fs::path back = fs::current_path();
    fs::current_path(dir);
    std::string out;
    for (const std::string& f : books::check()) out += f + "\n";
    fs::current_path(back);
    return out;
  }
  // A data directory whose tillmora.conf names a fresh schema on the tests' server.
  std::unique_ptr<PostgresShop> postgres_dir(const std::string& dir) {
    fs::create_directories(dir);
    const fs::path back = fs::current_path();
    fs::current_path(dir);
    auto shop = std::make_unique<PostgresShop>();
    fs::current_path(back);
    return shop;
  }

 private:
  std::vector<std::string> made_;
};

TEST_F(MovingAShop, ToAServerAndBackKeepsEveryRecordItsNumberAndItsNotes) {
  const std::string server = to_dir("server"), back = to_dir("back");
  const auto shop = postgres_dir(server);
  const ShopContents before = contents_of(from.path());
  ASSERT_EQ(before.at("CSTMST").records.size(), 2u);
  ASSERT_EQ(before.at("CSTMST").last, 4);

  const Moved there = move({from.path(), server});
  ASSERT_EQ(there.code, 0) << there.output;
  EXPECT_TRUE(ends_with(there.output, "BOOKS AGREE\n")) << there.output;
  EXPECT_EQ(contents_of(server), before);

  const Moved home = move({server, back});  // a new directory: the data files again
  ASSERT_EQ(home.code, 0) << home.output;
  EXPECT_TRUE(fs::exists(back + "/CSTMST.DAT"));
  const ShopContents after = contents_of(back);
  for (const auto& [name, c] : before) EXPECT_EQ(after.at(name), c) << name;
  EXPECT_EQ(contents_of(from.path()), before) << "the shop moved from is left as it was";

  // The keys were rebuilt: a lookup by key finds the record, and a new record takes the number
  // after the last one the shop had given.
  fs::current_path(back);
  ASSERT_EQ(files::CSTMST.share(), 0);
  CST.CD = "c3";
  ASSERT_EQ(files::CSTMST.get(CST_KEY), 0);
  EXPECT_EQ(files::CSTMST.pointer(), 3);
  EXPECT_EQ(files::CSTMST.records(CST_KEY), 2);
  add_customer("C5");
  EXPECT_EQ(files::CSTMST.pointer(), 5);
  files::CSTMST.close();
  fs::current_path(from.path());
}

TEST_F(MovingAShop, IsRefusedWhenTheTargetHoldsRecords) {
  const std::string target = to_dir("full");
  fs::create_directories(target);
  fs::current_path(target);
  ASSERT_EQ(files::CSTMST.create(), 0);
  ASSERT_EQ(files::CSTMST.share(), 0);
  add_customer("OLD");
  files::CSTMST.close();
  fs::current_path(from.path());
  const ShopContents held = contents_of(target);

  const Moved r = move({from.path(), target});
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.output.find("already holds records; nothing was moved"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("CSTMST.DAT: 1 records"), std::string::npos) << r.output;
  EXPECT_EQ(contents_of(target), held);
  EXPECT_FALSE(fs::exists(target + "/ITMMST.DAT")) << "nothing was made in the target either";
}

// A station (a separate process registered in the directory) has FROM or TO open.
class WhileAStationIsOpen : public MovingAShop, public ::testing::WithParamInterface<bool> {};

TEST_P(WhileAStationIsOpen, TheMoveIsRefused) {
  const bool station_in_target = GetParam();
  const std::string target = to_dir("target");
  fs::create_directories(target);
  const std::string station_dir = station_in_target ? target : from.path();
  Station station([station_dir](int out) {
    if (::chdir(station_dir.c_str()) != 0) return 10;
    std::string why;
    if (!files::register_this_station("tillmora", why)) return 11;
    Station::tell(out, "open");
    for (;;) pause();
  });
  ASSERT_EQ(station.read_line(), "open");
  const Moved r = move({from.path(), target});
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.output.find(std::string("the books of ") + (station_in_target ? "TO" : "FROM") +
                          " are open at a station"),
            std::string::npos)
      << r.output;
  EXPECT_NE(r.output.find("process " + std::to_string(station.pid())), std::string::npos) << r.output;
  EXPECT_FALSE(fs::exists(target + "/CSTMST.DAT"));
  station.kill_hard();
  station.wait();
  // Once the station is gone the same move goes ahead.
  const Moved again = move({from.path(), target});
  EXPECT_EQ(again.code, 0) << again.output;
}

INSTANTIATE_TEST_SUITE_P(Sides, WhileAStationIsOpen, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& i) {
                           return i.param ? "InTheTarget" : "InTheSource";
                         });

TEST_F(MovingAShop, AWrongCommandLineIsTold) {
  EXPECT_EQ(move({}).code, 2);
  EXPECT_EQ(move({from.path()}).code, 2);
  EXPECT_EQ(move({from.path() + "/no-such-directory", to_dir("x")}).code, 2);
  const Moved same = move({from.path(), from.path()});
  EXPECT_EQ(same.code, 1);
  EXPECT_NE(same.output.find("FROM and TO are the same books"), std::string::npos) << same.output;
}

}  // namespace
