// The keyed-file layer when the disk or the stations go wrong: a full disk or a read-only
// directory at create, open and write, holds after a failed write, holds while the companion
// files around a data file are deleted or replaced.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <fcntl.h>
#include <sys/mount.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "files/records.h"
#include "files/unit.h"
#include "support/station.h"
#include "support/backends.h"

using namespace tillmora;
using tillmora::testing::Station;
using tillmora::testing::Backend;
using tillmora::testing::BackendDir;

namespace {

// A small file system of its own, mounted for the test and made the current directory; FILLER
// takes up what is free when asked.
class SmallDisk {
 public:
  explicit SmallDisk(const std::string& under) : path_(under + "/disk") {
    std::filesystem::create_directory(path_);
    if (::mount("tmpfs", path_.c_str(), "tmpfs", 0, "size=2m") != 0) {
      why_ = std::string("cannot mount a small file system: ") + std::strerror(errno);
      return;
    }
    mounted_ = true;
    std::filesystem::current_path(path_);
  }
  ~SmallDisk() {
    if (!mounted_) return;
    std::error_code ec;
    std::filesystem::current_path(std::filesystem::path(path_).parent_path(), ec);
    ::umount2(path_.c_str(), MNT_DETACH);
  }
  bool mounted() const { return mounted_; }
  const std::string& why() const { return why_; }

  // Fills the disk up to `free_bytes` left.
  static void fill(off_t free_bytes = 0) {
    const int fd = ::open("FILLER", O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    static const std::string block(4096, 'x');
    while (::write(fd, block.data(), block.size()) > 0) {
    }
    const off_t size = ::lseek(fd, 0, SEEK_END);
    if (free_bytes > 0 && ::ftruncate(fd, size > free_bytes ? size - free_bytes : 0) != 0) ADD_FAILURE() << "ftruncate";
    ::close(fd);
  }
  static void make_room() { ::unlink("FILLER"); }
  void read_only(bool on) {
    ::mount(nullptr, path_.c_str(), nullptr, MS_REMOUNT | (on ? MS_RDONLY : 0), "size=2m");
  }

 private:
  std::string path_, why_;
  bool mounted_ = false;
};

class Faults : public ::testing::Test {
 protected:
  std::optional<BackendDir> dir;
  std::unique_ptr<SmallDisk> disk;
  virtual Backend backend() const { return Backend::SQLITE; }
  void SetUp() override { dir.emplace(backend()); }
  void use_small_disk() {
    disk = std::make_unique<SmallDisk>(dir->path());
    if (!disk->mounted()) GTEST_SKIP() << disk->why();
  }
  void TearDown() override {
    for (KeyedFile* f : files::all())
      if (f->is_open()) f->close();
    files::testing::close_unit_connection();
    disk.reset();
  }
  // Customers C1 and C2, the file closed again.
  static void two_customers() {
    ASSERT_EQ(files::CSTMST.create(), 0) << ERROR();
    ASSERT_EQ(files::CSTMST.share(), 0) << ERROR();
    for (const char* cd : {"C1", "C2"}) {
      CLEAR(CST);
      CST.CD = cd;
      CST.NAME = "original";
      ASSERT_EQ(files::CSTMST.add(), 0) << ERROR();
    }
    files::CSTMST.close();
  }
  static std::vector<std::string> names_here() {
    std::vector<std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(".")) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
  }
};

// A station that holds C1 and tells "held", then does nothing more until it is ended.
int holding_station(int out, const std::function<void()>& after_hold) {
  files::CSTMST.close();
  files::testing::close_unit_connection();
  if (files::CSTMST.share() != 0) return 10;
  CST.CD = "C1";
  files::CSTMST.hold();
  if (files::CSTMST.get(CST_KEY) != 0) return 11;
  after_hold();
  Station::tell(out, "held");
  for (;;) pause();
}

// Another station, started now: reads C1 with a hold and tells the code it got.
Station asking_station() {
  return Station([](int out) {
    files::CSTMST.close();
    files::testing::close_unit_connection();
    if (files::CSTMST.share() != 0) return 20;
    CST.CD = "C1";
    Station::tell(out, "asking");
    files::CSTMST.hold();
    const int code = files::CSTMST.get(CST_KEY);
    Station::tell(out, std::to_string(code));
    return 0;
  });
}

// ---------------------------------------------------------------------------------------------
// A failed write ends its hold.

struct FailedWrite {
  const char* name;
  bool full_disk;  // the write fails for want of room, else for a duplicate key
  bool in_unit;
  char op;  // 'A'dd, 'P'ut, 'D'elete
  Backend backend = Backend::SQLITE;
};

class FailedWrites : public Faults, public ::testing::WithParamInterface<FailedWrite> {
 protected:
  Backend backend() const override { return GetParam().backend; }
};

// What the holding station does with C1 held: the write, which must fail.
int failing_write(const FailedWrite& c) {
  if (c.full_disk) SmallDisk::fill();
  if (c.op == 'D') return files::CSTMST.erase();
  CST.NAME = "changed by the holder";
  if (!c.full_disk) CST.CD = "C2";  // repeats the other customer's code
  else if (c.op == 'A') CST.CD = "C9";
  return c.op == 'A' ? files::CSTMST.add() : files::CSTMST.put();
}

TEST_P(FailedWrites, LetAnotherStationHoldTheRecord) {
  const FailedWrite& c = GetParam();
  if (c.full_disk) use_small_disk();
  if (IsSkipped()) return;
  two_customers();
  Station holder([&](int out) {
    return holding_station(out, [&] {
      int code = 0;
      if (c.in_unit) {
        files::Unit unit{files::CSTMST};
        code = failing_write(c);
        // A unit that goes on after the failure ends the hold when it ends.
        if (!c.full_disk && unit.commit() != 0) _exit(13);
      } else {
        code = failing_write(c);
      }
      if (code == 0) _exit(12);
      if (files::CSTMST.held() != 0) _exit(14);
    });
  });
  ASSERT_EQ(holder.read_line(), "held") << "holding station ended with " << holder.wait();
  Station other = asking_station();
  ASSERT_EQ(other.read_line(), "asking");
  EXPECT_EQ(other.read_line(5000), "0") << "the other station still waits for C1";
  SmallDisk::make_room();
}

INSTANTIATE_TEST_SUITE_P(Cases, FailedWrites,
                         ::testing::Values(FailedWrite{"PutRepeatingAKey", false, false, 'P'},
                                           FailedWrite{"AddRepeatingAKey", false, false, 'A'},
                                           FailedWrite{"PutRepeatingAKeyInAUnit", false, true, 'P'},
                                           FailedWrite{"PutOnAFullDisk", true, false, 'P'},
                                           FailedWrite{"DeleteOnAFullDisk", true, false, 'D'},
                                           FailedWrite{"AddOnAFullDisk", true, false, 'A'},
                                           FailedWrite{"PutOnAFullDiskInAUnit", true, true, 'P'}),
                         [](const auto& info) { return std::string(info.param.name); });
// A full disk is the server's business: on a PostgreSQL shop, the writes that fail for a key.
INSTANTIATE_TEST_SUITE_P(Server, FailedWrites,
                         ::testing::Values(FailedWrite{"PutRepeatingAKey", false, false, 'P', Backend::POSTGRESQL},
                                           FailedWrite{"AddRepeatingAKey", false, false, 'A', Backend::POSTGRESQL},
                                           FailedWrite{"PutRepeatingAKeyInAUnit", false, true, 'P', Backend::POSTGRESQL}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------------
// Holds live in the data file: deleting or replacing the companion files changes nothing.

TEST_F(Faults, HoldsSurviveADeletedOrReplacedLockFile) {
  two_customers();
  Station holder([&](int out) { return holding_station(out, [] {}); });
  ASSERT_EQ(holder.read_line(), "held");
  // What an operator might do while the stations run: delete NAME.LCK, or put another there.
  ::unlink("CSTMST.LCK");
  std::ofstream("CSTMST.LCK") << "replaced";
  Station other = asking_station();
  ASSERT_EQ(other.read_line(), "asking");
  EXPECT_EQ(other.read_line(500), "") << "a station that started afterwards holds C1 as well";
  holder.kill_hard();
  holder.wait();
  EXPECT_EQ(other.read_line(), "0");
}

// ---------------------------------------------------------------------------------------------
// Opening a healthy file that cannot be written now tells why, never "INVALID DATA FILE".

// A station that dies in the middle of a write leaves a hot journal beside the file.
void leave_hot_journal() {
  Station writer([](int out) {
    sqlite3* db = nullptr;
    sqlite3_open_v2("CSTMST.DAT", &db, SQLITE_OPEN_READWRITE, nullptr);
    sqlite3_exec(db, "PRAGMA cache_size=1; BEGIN; UPDATE CSTMST SET NAME='half written'", nullptr, nullptr, nullptr);
    Station::tell(out, "writing");
    for (;;) pause();
    return 0;
  });
  ASSERT_EQ(writer.read_line(), "writing");
  writer.kill_hard();
  writer.wait();
  ASSERT_TRUE(std::filesystem::exists("CSTMST.DAT-journal"));
}

struct OpenCase {
  const char* name;
  bool hot_journal;
  bool read_only;  // else a full disk
  int codes[2];    // the codes that tell the truth
};

class Opening : public Faults, public ::testing::WithParamInterface<OpenCase> {};

TEST_P(Opening, AHealthyFileThatCannotBeWrittenTellsWhy) {
  const OpenCase& c = GetParam();
  use_small_disk();
  if (IsSkipped()) return;
  two_customers();
  {  // enough records that a write spills into the file before its commit
    ASSERT_EQ(files::CSTMST.share(), 0);
    for (int i = 0; i < 300; ++i) {
      CLEAR(CST);
      CST.CD = "K" + std::to_string(i);
      CST.NAME = std::string(30, 'n');
      ASSERT_EQ(files::CSTMST.add(), 0);
    }
    files::CSTMST.close();
    // Nothing of this station stays open on the disk (a file open for writing keeps it writable).
    files::testing::close_unit_connection();
  }
  if (c.hot_journal) leave_hot_journal();
  if (c.read_only) disk->read_only(true);
  else SmallDisk::fill();
  const int code = files::CSTMST.share();
  EXPECT_TRUE(code == c.codes[0] || code == c.codes[1]) << code << " " << ERROR();
  EXPECT_NE(code, INVALID_DATA_FILE);
  if (c.read_only) {
    EXPECT_EQ(ERROR(), "ACCESS DENIED");
  }
  // Once the disk can be written again, the file opens with every record as committed.
  files::CSTMST.close();
  if (c.read_only) disk->read_only(false);
  SmallDisk::make_room();
  ASSERT_EQ(files::CSTMST.share(), 0) << ERROR();
  EXPECT_EQ(files::CSTMST.records(CST_KEY), 302);
  CST.CD = "K7";
  ASSERT_EQ(files::CSTMST.get(CST_KEY), 0);
  EXPECT_EQ(CST.NAME.trimmed(), std::string(30, 'n'));
}

INSTANTIATE_TEST_SUITE_P(Cases, Opening,
                         ::testing::Values(OpenCase{"ReadOnly", false, true, {ACCESS_DENIED, ACCESS_DENIED}},
                                           OpenCase{"ReadOnlyWithAHotJournal", true, true, {ACCESS_DENIED, ACCESS_DENIED}},
                                           OpenCase{"FullDisk", false, false, {0, DISK_FULL}},
                                           OpenCase{"FullDiskWithAHotJournal", true, false, {0, DISK_FULL}}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------------
// Creating on a full disk: a file is linked into place whole, or nothing is left at all.

TEST_F(Faults, CreateOnAFullDiskLeavesNothingOrAWholeFile) {
  use_small_disk();
  if (IsSkipped()) return;
  int failed = 0, made = 0;
  for (off_t room = 0; room <= 48 * 1024; room += 4096) {
    SCOPED_TRACE("room " + std::to_string(room));
    SmallDisk::fill(room);
    const int code = files::INVOICE.create();
    if (code == 0) {
      ++made;
      ASSERT_EQ(files::INVOICE.share(), 0) << ERROR();
      files::INVOICE.close();
      EXPECT_EQ(::unlink("INVOICE.DAT"), 0);
    } else {
      ++failed;
      EXPECT_EQ(code, DISK_FULL);
      EXPECT_EQ(ERROR(), "DISK FULL");
    }
    EXPECT_EQ(names_here(), (std::vector<std::string>{"FILLER"}));
    SmallDisk::make_room();
  }
  EXPECT_GT(failed, 0);
  EXPECT_GT(made, 0);
}

}  // namespace
