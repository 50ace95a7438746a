// The report contract around a report procedure's own layout work (where the report goes, the
// building window, the '+' rule, the page count, the routing at the end), the bytes sent to the
// print device, and the current printer's control strings.
#include <gtest/gtest.h>

#include "reports/report_run.h"
#include "scenario/reports_routing_fixture.h"

using namespace tillmora;
using namespace tillmora::testing;

namespace {

const Section kHeader{.rows = 1, .items = {{0, 1, "HEAD"}}};
// The form feed belongs to the footer, so each expected page ends with FOOT, its line end and then
// \f.
const Section kFooter{.rows = 1, .items = {{0, 1, "FOOT"}}, .form_feed = true};
const Section kLine{.rows = 1, .items = {{0, 1, control_code(1) + "line" + control_code(3)}}};
// Two detail lines fill a body. The three lines printed below therefore give a page of two and a
// page of one, and on the short second page FOOT follows the single line directly, with no blank
// lines to fill the body.
const ReportLayout kLayout{.header = &kHeader, .footer = &kFooter, .body_length = 2};

// Three detail lines on two pages, as the report file holds them (escapes unexpanded).
const std::string kTwoPages = "HEAD\r\n" + control_code(1) + "line" + control_code(3) + "\r\n" +
                              control_code(1) + "line" + control_code(3) + "\r\nFOOT\r\n\f" +
                              "HEAD\r\n" + control_code(1) + "line" + control_code(3) +
                              "\r\nFOOT\r\n\f";

void three_lines(Report& r) {
  for (int i = 0; i < 3; ++i) r.print(kLine);
}

}  // namespace

class reportsContract : public RoutingTest {};

TEST_F(reportsContract, ToTheScreenTheReportIsBuiltInDevicePrnAndRouted) {
  // A leftover count, so that the 0 seen inside the body proves the run itself resets it.
  RPTPAGES = 99;
  bool built = false;
  const auto body = [&](Report& r) {
    built = true;
    // The '+' is there only while the report is being built; by the time the routing menu is up
    // the name is plain DEVICE.PRN again.
    EXPECT_EQ(REPORTDEVICE, "+DEVICE.PRN");
    EXPECT_EQ(RPTPAGES, 0);
    EXPECT_EQ(at(11, 22, 1), "\xDA");
    EXPECT_EQ(at(12, 32, 20), "Building report ....");
    EXPECT_EQ(at(14, 30, 21), "(Press ESC to Cancel)");
    EXPECT_EQ(screen::attr_at(12, 32), 0x5F);
    EXPECT_NE(screen::attr_at(17, 24), 0x5F) << "the shadow below the box";
    three_lines(r);
  };
  // The checks in the key list run with the routing menu on the screen, after the body has
  // finished. The Esc that follows leaves the menu and deletes the report file, so the file's
  // bytes have to be read before it.
  run([&] { EXPECT_TRUE(run_report(kLayout, body)); },
      {[&] {
         EXPECT_TRUE(on_screen("Send report to:"));
         EXPECT_FALSE(on_screen("Building report")) << "closed before routing";
         EXPECT_EQ(REPORTDEVICE, "DEVICE.PRN");
         EXPECT_EQ(RPTPAGES, 2);
         EXPECT_EQ(read_file(report()), kTwoPages);
       },
       ESC});
  EXPECT_TRUE(built);
  EXPECT_FALSE(fs::exists(report()));
  EXPECT_FALSE(fs::exists("lpt1.out"));
}

// The report file is opened for appending, so bytes already in it stay in front of the new pages.
TEST_F(reportsContract, AReportKeptByACancelledCopyIsAppendedTo) {
  write_report("EARLIER\r\n");
  run([&] { run_report(kLayout, three_lines); },
      {[&] { EXPECT_EQ(read_file(report()), "EARLIER\r\n" + kTwoPages); }, ESC});
}

TEST_F(reportsContract, PrintToScreenOffSendsTheReportStraightToLpt1Expanded) {
  PRINTTOSCREEN = "N";
  // An arbitrary count that must come through unchanged, since this report bypasses the screen.
  RPTPAGES = 7;
  run([&] { EXPECT_TRUE(run_report(kLayout, three_lines)); }, {});
  // Codes 1 and 3 around the word are replaced by the test printer's strings on the way to the
  // port, whereas the report file keeps the escapes.
  const std::string line = "[SET]line[PICA]\r\n";
  EXPECT_EQ(port_output("LPT1"), "HEAD\r\n" + line + line + "FOOT\r\n\fHEAD\r\n" + line + "FOOT\r\n\f");
  EXPECT_EQ(REPORTDEVICE, "LPT1");
  EXPECT_EQ(RPTPAGES, 7) << "only a report to the screen counts its pages";
  EXPECT_FALSE(fs::exists(report()));
  EXPECT_FALSE(fs::exists("lpt2.out")) << "LPT1, not the current printer's port";
}

TEST_F(reportsContract, ADeviceThatCannotBeOpenedIsReportedAndTheBodyDoesNotRun) {
  PRINTTOSCREEN = "N";
  // The directory does not exist, so the port's file cannot be created and opening the device
  // fails.
  write_file("PORTS.CFG", "LPT1 = missing/dir/lpt1.out\n");
  bool built = false;
  // Enter dismisses the stop message; only then does run_report return false.
  run([&] { EXPECT_FALSE(run_report(kLayout, [&](Report&) { built = true; })); },
      {[&] { EXPECT_TRUE(on_screen("Program Stop")); }, ENTER});
  EXPECT_FALSE(built);
  EXPECT_EQ(REPORTDEVICE, "LPT1");
}

TEST_F(reportsContract, TheBellGoesToThePrinterAndNeverIntoTheReportFile) {
  write_report("KEPT\r\n");
  // The fixture leaves REPORTDEVICE naming the report file, yet the byte must go to the current
  // port, LPT2.
  run([] { send_to_print_device("\a"); }, {});
  EXPECT_EQ(port_output("LPT2"), "\a");
  EXPECT_EQ(read_file(report()), "KEPT\r\n");
}

struct ControlCase {
  int code;
  const char* sent;
};

class reportsControlStrings : public RoutingTest, public ::testing::WithParamInterface<ControlCase> {};

TEST_P(reportsControlStrings, ComeFromTheCurrentPrinterClipped) {
  EXPECT_EQ(GETCTLSTR(GetParam().code), GetParam().sent);
}

// The fixture fills strings 1 to 3 only, so 4 and 35 come back empty; 0 and 36 must give an empty
// string too.
INSTANTIATE_TEST_SUITE_P(Codes, reportsControlStrings,
                         ::testing::Values(ControlCase{1, "[SET]"}, ControlCase{2, "[FIN]"},
                                           ControlCase{3, "[PICA]"}, ControlCase{4, ""},
                                           ControlCase{35, ""}, ControlCase{0, ""},
                                           ControlCase{36, ""}),
                         [](const auto& info) { return "Code" + std::to_string(info.param.code); });

TEST_F(reportsContract, AMissingPrinterStopsAtEachEscapeAndSendsEmptyStrings) {
  CURPRINTER = "GONE";
  // Two escapes, so two stops are expected: the failed lookup is repeated for each one, and the
  // plain text around them still prints as abc.
  write_report("a" + control_code(1) + "b" + control_code(3) + "c\r\n");
  int stops = 0;
  const auto stop_shown = [&] {
    EXPECT_TRUE(on_screen("Program Stop"));
    EXPECT_TRUE(on_screen("RECORD NOT FOUND"));
    EXPECT_TRUE(PRN.ID.blank()) << "the record is cleared";
    ++stops;
  };
  // P and Enter choose the printer, the next Enter accepts one copy and the third passes the
  // pause. Each stop then needs its own Enter before the copy goes on, and Esc leaves the menu.
  run([] { ROUTE_FILE("DEVICE.PRN"); },
      {'P', ENTER, ENTER, ENTER, stop_shown, ENTER, stop_shown, ENTER, ESC});
  EXPECT_EQ(stops, 2);
  EXPECT_EQ(port_output("LPT2"), "abc\r\n");
}
