// Fault injection for operations that change several data files: a station (a separate process)
// runs the operation uninterrupted once, stopping at each commit point while the states another
// station sees are recorded; then it runs again and again, killed at its first, second, ... commit
// point until it completes. After every kill a new station opens the files, the check of the books
// finds nothing, and the files hold one of the recorded states: before the operation, after it,
// or after one of the steps it commits on its own.
#pragma once
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "files/unit.h"
#include "maintenance/books_check.h"
#include "support/form_stations.h"
#include "support/station.h"

namespace tillmora::testing {

// The rows of a data file as text, read by plain SQL on a connection of its own.
inline std::string rows_of(const std::string& table) {
  sqlite3* db = nullptr;
  std::string out = table + ":\n";
  if (sqlite3_open_v2((table + ".DAT").c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
    sqlite3_close(db);
    return out + "?";
  }
  sqlite3_busy_timeout(db, 5000);
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v2(db, ("SELECT * FROM " + table + " ORDER BY rowid").c_str(), -1, &st, nullptr) == SQLITE_OK) {
    while (sqlite3_step(st) == SQLITE_ROW) {
      for (int c = 0; c < sqlite3_column_count(st); ++c) {
        const unsigned char* v = sqlite3_column_text(st, c);
        out += v ? reinterpret_cast<const char*>(v) : "";
        out += '|';
      }
      out += '\n';
    }
  }
  sqlite3_finalize(st);
  sqlite3_close(db);
  return out;
}

// Every record of every data file, as another station reads it now.
inline std::string shop_state() {
  std::string out;
  for (KeyedFile* f : files::all()) out += rows_of(f->layout().name);
  return out;
}

// Starts the count of commit points: the operation under test begins after what came before.
using Arm = std::function<void()>;
// The station's side of an operation: 0 when it completed as scripted.
using KilledOperation = std::function<int(const Arm&)>;

// An operation whose commit points all count, from the station's first.
inline KilledOperation from_the_start(std::function<int()> run) {
  return [run = std::move(run)](const Arm& arm) {
    arm();
    return run();
  };
}

// A new shop (seed()), kept as it was seeded so that every run of the operation starts from it.
class KillPointsTest : public FormStationsTest {
 protected:
  void SetUp() override {
    FormStationsTest::SetUp();
    files::testing::close_unit_connection();
    pristine_ = std::filesystem::path(dir.path()) / "pristine";
    std::filesystem::create_directory(pristine_);
    for (const auto& e : std::filesystem::directory_iterator(dir.path()))
      if (e.is_regular_file()) std::filesystem::copy_file(e.path(), pristine_ / e.path().filename());
  }

  // Kills `operation` at each of its commit points in turn (counted from its arm()); `steps` is
  // how many commits another station sees it make (1: one unit of work, whole or not at all).
  void expect_every_kill_leaves_a_seen_state(const KilledOperation& operation, int steps) {
    std::vector<std::string> findings;
    restore();
    after_station(findings);
    ASSERT_TRUE(findings.empty()) << "the shop as seeded:\n" << joined(findings);
    int points = 0;
    const std::vector<std::string> states = states_of_a_whole_run(operation, points);
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(static_cast<int>(states.size()) - 1, steps) << "the commits other stations saw";
    int n = 1;
    for (;; ++n) {
      ASSERT_LT(n, 1000) << "the operation never completes";
      const int rc = run_station(operation, n);
      if (rc == 0) break;  // completed before its n-th commit point
      ASSERT_EQ(rc, -SIGKILL) << "the station failed on its own before commit point " << n;
      const std::string now = after_station(findings);
      EXPECT_TRUE(findings.empty()) << "after a kill at commit point " << n << ":\n" << joined(findings);
      EXPECT_NE(std::find(states.begin(), states.end(), now), states.end())
          << "after a kill at commit point " << n << " the files hold a state no station saw:\n"
          << now;
    }
    EXPECT_GE(n, 3) << "fewer commit points than a unit has";
    EXPECT_EQ(n - 1, points) << "the killed runs passed other commit points than the whole run";
    EXPECT_EQ(after_station(findings), states.back()) << "the completed operation left other data than the whole run";
    EXPECT_TRUE(findings.empty()) << "the operation done:\n" << joined(findings);
  }

  // An operation that is one unit of work: every kill leaves it whole or not at all.
  void expect_whole_or_nothing(const KilledOperation& operation) { expect_every_kill_leaves_a_seen_state(operation, 1); }

 private:
  static std::string joined(const std::vector<std::string>& lines) {
    std::string out;
    for (const std::string& l : lines) out += l + "\n";
    return out;
  }
  // The shop as seeded, journals of a killed station and all.
  void restore() {
    namespace fs = std::filesystem;
    for (const auto& e : fs::directory_iterator(dir.path()))
      if (e.is_regular_file()) fs::remove(e.path());
    for (const auto& e : fs::directory_iterator(pristine_)) fs::copy_file(e.path(), fs::path(dir.path()) / e.path().filename());
  }

  // The operation in a station from the seeded shop, its commit points counted from arm(): at the
  // `kill_at`-th it dies (0: never); given the pipe `go_read`/`go_write`, it tells the parent at
  // arm() and at each point (on_point_) and waits for the go-ahead. The station's exit code,
  // -SIGKILL when it was killed.
  int run_station(const KilledOperation& operation, int kill_at, int go_read = -1, int go_write = -1) {
    restore();
    Station s([&operation, kill_at, go_read, go_write](int out) {
      if (go_write >= 0) ::close(go_write);
      files::testing::close_unit_connection();
      if (int rc = open_station()) return rc;
      const auto told = [out, go_read] {
        if (go_read < 0) return;
        Station::tell(out, "point");
        char c = 0;
        if (::read(go_read, &c, 1) != 1) _exit(97);
      };
      int points = 0;
      bool armed = false;
      files::testing::set_commit_point_hook([&] {
        if (!armed) return;
        if (++points == kill_at) kill(getpid(), SIGKILL);
        told();
      });
      const int rc = operation([&] {
        armed = true;
        told();
      });
      files::testing::set_commit_point_hook(nullptr);
      return rc;
    });
    if (go_read < 0) return s.wait();
    ::close(go_read);
    while (s.read_line(30000) == "point") on_point_();
    return s.wait();
  }

  // An uninterrupted run, with the states another station sees from its arm() on: before the
  // operation, after each step it commits, after it. `points`: the commit points it passed.
  std::vector<std::string> states_of_a_whole_run(const KilledOperation& operation, int& points) {
    int go[2];
    if (pipe(go) != 0) throw std::runtime_error("pipe");
    std::vector<std::string> states;
    int told = 0;
    on_point_ = [&] {
      const std::string now = shop_state();
      if (states.empty() || now != states.back()) states.push_back(now);
      ++told;
      if (::write(go[1], "g", 1) != 1) ADD_FAILURE() << "the station went away";
    };
    const int rc = run_station(operation, 0, go[0], go[1]);
    ::close(go[1]);
    on_point_ = nullptr;
    EXPECT_EQ(rc, 0) << "the operation did not complete";
    EXPECT_GT(told, 0) << "the operation never armed";
    points = told - 1;  // the first report is its arm()
    const std::string after = shop_state();
    if (states.empty() || after != states.back()) states.push_back(after);
    return states;
  }

  // A new station opens the files (a killed station's journals are dealt with), the books are
  // checked, and the files are read back.
  std::string after_station(std::vector<std::string>& findings) {
    for (KeyedFile* f : files::all()) EXPECT_EQ(f->share(), 0) << f->file_name() << ": " << ERROR();
    for (KeyedFile* f : files::all()) f->close();
    findings = books::check();
    return shop_state();
  }

  std::filesystem::path pristine_;
  std::function<void()> on_point_;
};

}  // namespace tillmora::testing
