// The books are never a destination: a port of PORTS.CFG or a disk copy name that reaches a data
// file, the settings, the unit of work's files or the spool folder under another name (a hard
// link, another spelling) is refused where the operator sees it, and the file is left as it was.
#include <gtest/gtest.h>
#include <unistd.h>

#include "scenario/reports_routing_fixture.h"

using namespace tillmora;
using namespace tillmora::testing;

class reportsOwnFiles : public RoutingTest {
 protected:
  std::string books_before;
  void SetUp() override {
    RoutingTest::SetUp();
    books_before = read_file("CSTMST.DAT");
    ASSERT_FALSE(books_before.empty());
  }
};

struct OwnPort {
  const char* name;
  const char* ports_cfg;  // LPT2's line; a hard link "books.prn" to CSTMST.DAT exists
};

class reportsOwnFilesPort : public reportsOwnFiles,
                            public ::testing::WithParamInterface<OwnPort> {};

TEST_P(reportsOwnFilesPort, IsNotReadyAndNothingIsWritten) {
  ASSERT_EQ(::link("CSTMST.DAT", "books.prn"), 0);
  write_file("tillmora.conf", "backend = sqlite\n");
  write_file("PORTS.CFG", std::string(GetParam().ports_cfg) + "\n");
  write_report("r\r\n");
  run([] { ROUTE_FILE("DEVICE.PRN"); },
      {'P', ENTER, ENTER, ENTER,
       [&] {
         EXPECT_TRUE(on_screen("NOT")) << GetParam().name;
         EXPECT_TRUE(on_screen("names a program file")) << GetParam().name;
       },
       ESC,  // cancel the printing
       ESC});
  EXPECT_EQ(read_file("CSTMST.DAT"), books_before);
  EXPECT_EQ(read_file("tillmora.conf"), "backend = sqlite\n");
}

INSTANTIATE_TEST_SUITE_P(
    Ports, reportsOwnFilesPort,
    ::testing::Values(OwnPort{"data file", "LPT2 = CSTMST.DAT"},
                      OwnPort{"other case, with a comment", "lpt2 = cstmst.dat   # the books"},
                      OwnPort{"hard link", "LPT2 = books.prn"},
                      OwnPort{"lock file", "LPT2 = CSTMST.LCK"},
                      OwnPort{"journal to be", "LPT2 = ./INVOICE.DAT-journal"},
                      OwnPort{"unit super-journal", "LPT2 = .tillmora-unit-mj1A2B3C"},
                      OwnPort{"settings", "LPT2 = tillmora.conf"},
                      OwnPort{"spool folder", "LPT2 = ./SPOOL"},
                      OwnPort{"in the spool folder", "LPT2 = SPOOL/LPT1-job.prn"}),
    [](const auto& info) {
      std::string n = info.param.name;
      for (char& c : n)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
      return n;
    });

TEST_F(reportsOwnFiles, APortSettingTakesAComment) {
  write_file("PORTS.CFG", "# office printers\nLPT2 = lpt2.out   # the one by the door\n");
  write_report("r\r\n");
  run([] { ROUTE_FILE("DEVICE.PRN"); }, {'P', ENTER, ENTER, ENTER, ESC});
  EXPECT_EQ(port_output("LPT2"), "r\r\n");
}

class reportsOwnFilesDiskName : public reportsOwnFiles,
                                public ::testing::WithParamInterface<const char*> {};

TEST_P(reportsOwnFilesDiskName, BeepsAndLeavesTheFileAlone) {
  ASSERT_EQ(::link("CSTMST.DAT", "copy-of-books.txt"), 0);
  write_file("tillmora.conf", "backend = sqlite\n");
  write_file(".tillmora-unit-mj0A1B2C", "journal names\n");
  write_report("r\r\n");
  run([] { ROUTE_FILE("DEVICE.PRN"); },
      {'D', ENTER, GetParam(), ENTER,
       [&] {
         EXPECT_EQ(screen::beep_count(), 1) << GetParam();
         EXPECT_EQ(screen::cursor().row, 16) << "still in the name entry";
       },
       ESC, ESC});
  EXPECT_EQ(read_file("CSTMST.DAT"), books_before);
  EXPECT_EQ(read_file("tillmora.conf"), "backend = sqlite\n");
  EXPECT_EQ(read_file(".tillmora-unit-mj0A1B2C"), "journal names\n");
  EXPECT_FALSE(fs::exists("SPOOL")) << "a file named SPOOL would block the spool folder";
}

INSTANTIATE_TEST_SUITE_P(Names, reportsOwnFilesDiskName,
                         ::testing::Values("copy-of-books.txt", "tillmora.conf", "TILLMORA.CONF",
                                           "SPOOL", "spool/x.txt", ".tillmora-unit",
                                           ".tillmora-unit-mj0A1B2C", ".tillmora-unit-journal"));

// A link made to a data file after the name passed the check is still not written through.
TEST_F(reportsOwnFiles, ALinkMadeAfterTheCheckIsNotWrittenThrough) {
  write_report("r\r\n");
  run([] { ROUTE_FILE("DEVICE.PRN"); },
      {'D', ENTER, "late.txt", ENTER,
       [&] { ASSERT_EQ(::link("CSTMST.DAT", "late.txt"), 0); },
       ENTER,
       [&] {
         std::string shown;
         for (int r = 1; r <= screen::ROWS; ++r) shown += row(r) + "\n";
         EXPECT_NE(shown.find("Not written, a program file"), std::string::npos) << shown;
       },
       ENTER,  // carry on after the stop message
       ESC});
  EXPECT_EQ(read_file("CSTMST.DAT"), books_before);
}
