// FILEVALID: the names an operator may type as the disk copy of a report, and the ones that
// would overwrite a data file, the help file, the report itself or a device.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "reports/destinations.h"
#include "reports/file_names.h"
#include "reports_test_support.h"

using namespace tillmora;
using test_support::TempDir;
using test_support::write_bytes;
namespace fs = std::filesystem;
using E = FileNameCheck::Error;

namespace {

class reports_filevalid : public ::testing::Test {
 protected:
  TempDir data;
  FileNameRules rules;
  void SetUp() override {
    rules.data_dir = data.path;
    rules.data_files = {"CSTMST.DAT", "INVOICE.DAT", "RP3PNTR.DAT"};
    rules.port_names = {"LPT1", "PTR"};
    fs::create_directory(data / "sub");
    write_bytes(data / "CSTMST.DAT", "data");
    write_bytes(data / "OLD.TXT", "an earlier copy");
  }
  FileNameCheck check(const std::string& name) { return FILEVALID(name, rules); }
};

TEST_F(reports_filevalid, GoodNamesPassNormalised) {
  FileNameCheck r = check("  REPORT.TXT ");
  EXPECT_TRUE(r.ok()) << r.text;
  EXPECT_EQ(r.name, "REPORT.TXT");
  EXPECT_EQ(r.path, data.path / "REPORT.TXT");
  EXPECT_EQ(r.code(), 0);

  r = check("sub/./x/../copy.txt");
  EXPECT_TRUE(r.ok()) << r.text;
  EXPECT_EQ(r.name, "sub/copy.txt");

  r = check("OLD.TXT");  // an existing ordinary file is emptied by the copy, as asked
  EXPECT_TRUE(r.ok()) << r.text;

  TempDir elsewhere;
  r = check((elsewhere / "out.txt").string());
  EXPECT_TRUE(r.ok()) << r.text;
  EXPECT_EQ(r.name, (elsewhere / "out.txt").string());
}

struct Refused {
  const char* typed;
  E error;
};

class reports_filevalid_refused : public reports_filevalid,
                                  public ::testing::WithParamInterface<Refused> {};

TEST_P(reports_filevalid_refused, WithAClearText) {
  FileNameCheck r = check(GetParam().typed);
  EXPECT_EQ(r.error, GetParam().error) << GetParam().typed << ": " << r.text;
  EXPECT_FALSE(r.text.empty());
  EXPECT_NE(r.code(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Names, reports_filevalid_refused,
    ::testing::Values(
        Refused{"", E::Empty}, Refused{"    ", E::Empty}, Refused{"sub", E::IsDirectory},
        Refused{"sub/", E::BadName}, Refused{".", E::IsDirectory},
        Refused{"/dev/null", E::SpecialFile}, Refused{"/dev/newfile", E::SpecialFile},
        Refused{"/proc/x", E::SpecialFile}, Refused{"nodir/x.txt", E::NoDirectory},
        Refused{"OLD.TXT/x", E::NoDirectory}, Refused{"a\tb", E::BadName},
        // The report file, in any case and however written.
        Refused{"DEVICE.PRN", E::Reserved}, Refused{"device.prn", E::Reserved},
        Refused{"./Device.Prn", E::Reserved}, Refused{"sub/../DEVICE.PRN", E::Reserved},
        // Data files and their companions, the help file.
        Refused{"invoice.dat", E::Reserved}, Refused{"CSTMST.DAT", E::Reserved},
        Refused{"cstmst.lck", E::Reserved}, Refused{"CSTMST.DAT-wal", E::Reserved},
        Refused{"cstmst.dat-SHM", E::Reserved}, Refused{"RP3PNTR.DAT-journal", E::Reserved},
        Refused{"pos.hlp", E::Reserved}, Refused{"Ports.Cfg", E::Reserved},
        // Device names, alone or with an extension, and the names of the port list.
        Refused{"lpt1", E::Reserved}, Refused{"LPT3.TXT", E::Reserved}, Refused{"prn", E::Reserved},
        Refused{"con", E::Reserved}, Refused{"Nul", E::Reserved}, Refused{"aux.log", E::Reserved},
        Refused{"COM4", E::Reserved}, Refused{"sub/lpt2", E::Reserved}, Refused{"ptr", E::Reserved},
        // Anything among the stations' report directories.
        Refused{".stations/host-1-abc/DEVICE.PRN", E::Reserved}));

TEST_F(reports_filevalid, LinksAreFollowed) {
  fs::create_symlink(data / "CSTMST.DAT", data / "harmless.txt");
  EXPECT_EQ(check("harmless.txt").error, E::Reserved);
  fs::create_symlink(data / "sub", data / "dirlink");
  EXPECT_EQ(check("dirlink").error, E::IsDirectory);
}

TEST_F(reports_filevalid, SpecialFilesAreRefused) {
  ASSERT_EQ(mkfifo((data / "pipe").c_str(), 0600), 0);
  EXPECT_EQ(check("pipe").error, E::SpecialFile);
}

TEST_F(reports_filevalid, ThisStationsReportFileWherever) {
  StationDirectory station(data.path);
  rules.report_file = station.report_path("DEVICE.PRN");
  write_bytes(rules.report_file, "report");
  EXPECT_EQ(check(rules.report_file.string()).error, E::Reserved);
}

TEST_F(reports_filevalid, UnwritableDirectoryOrFile) {
  fs::create_directory(data / "locked");
  write_bytes(data / "locked" / "there.txt", "x");
  ::chmod((data / "locked" / "there.txt").c_str(), 0444);
  ::chmod((data / "locked").c_str(), 0555);
  FileNameRules r = rules;
  EXPECT_TRUE(test_support::as_unprivileged(
      [&] { return FILEVALID("locked/new.txt", r).error == E::NotWritable; }));
  EXPECT_TRUE(test_support::as_unprivileged(
      [&] { return FILEVALID("locked/there.txt", r).error == E::NotWritable; }));
  // The check itself works for that user: a writable place passes.
  ::chmod((data / "sub").c_str(), 0777);
  EXPECT_TRUE(test_support::as_unprivileged([&] { return FILEVALID("sub/new.txt", r).ok(); }));
}

}  // namespace
