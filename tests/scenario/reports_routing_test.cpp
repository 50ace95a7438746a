// The routing menu and its printer and disk output on the memory screen: the windows, the copies
// and their control strings, cancelling with Esc, empty reports, the destination file name rules,
// and what routing must leave alone (the current printer, the configuration record).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "files/install.h"
#include "scenario/reports_routing_fixture.h"

using namespace tillmora;
using namespace tillmora::testing;

namespace {

// One copy of a report as the test printer receives it: every escape replaced.
std::string expanded(const std::string& report) {
  std::string out;
  for (std::size_t i = 0; i < report.size(); ++i) {
    if (report[i] != kControlEscape) {
      out.push_back(report[i]);
      continue;
    }
    if (++i >= report.size()) break;
    switch (report[i]) {
      case 1: out += "[SET]"; break;
      case 2: out += "[FIN]"; break;
      case 3: out += "[PICA]"; break;
      default: break;
    }
  }
  return out;
}

std::string repeated(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

// A report whose escape for string 1 straddles the first 255-byte block, with a blank string (4)
// and an unknown code (36) that must add nothing.
std::string straddling_report() {
  std::string r(254, 'a');
  r += control_code(1);  // bytes 255 and 256: the code byte opens the second block
  r += "\r\nline two " + control_code(4) + control_code(36) + control_code(3) + "pica\r\n\f";
  return r;
}

}  // namespace

class reportsRouting : public RoutingTest {};

TEST_F(reportsRouting, MenuShowsTheDescriptionOfTheHighlightedChoice) {
  write_report("x\r\n");
  run([] { ROUTE_FILE("DEVICE.PRN"); },
      {[&] {
         EXPECT_EQ(at(11, 17, 1), "\xC9");  // double frame at row 11, column 17
         EXPECT_EQ(at(12, 23, 15), "Send report to:");
         EXPECT_EQ(at(12, 40, 6), "Screen");
         EXPECT_EQ(at(12, 48, 7), "Printer");
         EXPECT_EQ(at(12, 57, 4), "Disk");
         EXPECT_EQ(at(13, 25, 35), "Send Report to Screen for Viewing  ");
         EXPECT_EQ(at(14, 17, 1), "\xC7");  // the divider meets the double frame
         EXPECT_EQ(screen::attr_at(15, 20), 0x2E);  // F1 in yellow on green
         EXPECT_EQ(screen::attr_at(12, 23), 0x2F);
       },
       RIGHT,
       [&] { EXPECT_EQ(at(13, 25, 35), " Print the Report on the Printer   "); },
       'd',
       [&] { EXPECT_EQ(at(13, 25, 35), "   Print the report to a file      "); },
       'x',  // no choice begins with it: a beep, the highlight stays
       [&] {
         EXPECT_EQ(screen::beep_count(), 1);
         EXPECT_EQ(at(13, 25, 35), "   Print the report to a file      ");
       },
       TAB,  // wraps round to the first choice
       [&] { EXPECT_EQ(at(13, 25, 35), "Send Report to Screen for Viewing  "); },
       ESC});
  EXPECT_FALSE(fs::exists(report())) << "Esc on the menu deletes the report file";
  EXPECT_EQ(at(11, 17, 1), " ");  // the window is gone
}

TEST_F(reportsRouting, EscDeletesTheReportEvenAfterRoutingItSeveralTimes) {
  write_report("page\r\n\f");
  run([] { ROUTE_FILE("DEVICE.PRN"); },
      {'P', ENTER, ENTER, ENTER,  // one copy
       'P', ENTER, "2", ENTER, ENTER,
       [&] { EXPECT_TRUE(fs::exists(report())); }, ESC});
  EXPECT_EQ(port_output("LPT2"), repeated("page\r\n\f", 3));
  EXPECT_FALSE(fs::exists(report()));
}

struct CopiesCase {
  const char* typed;
  int copies;
};

class reportsRoutingCopies : public RoutingTest, public ::testing::WithParamInterface<CopiesCase> {};

TEST_P(reportsRoutingCopies, EveryCopyIsExpandedAnewOnTheCurrentPort) {
  const std::string r = straddling_report();
  write_report(r);
  run([] { ROUTE_FILE("DEVICE.PRN"); }, {RIGHT, ENTER, GetParam().typed, ENTER, ENTER, ESC});
  const std::string one = expanded(r);
  ASSERT_EQ(one, std::string(254, 'a') + "[SET]\r\nline two [PICA]pica\r\n\f");
  EXPECT_EQ(port_output("LPT2"), repeated(one, GetParam().copies));
  EXPECT_FALSE(fs::exists("lpt1.out")) << "the output goes to CURPORT";
}

INSTANTIATE_TEST_SUITE_P(Copies, reportsRoutingCopies,
                         ::testing::Values(CopiesCase{"1", 1}, CopiesCase{"2", 2},
                                           CopiesCase{"9", 9}),
                         [](const auto& info) { return "Copies" + std::to_string(info.param.copies); });

TEST_F(reportsRouting, NoCopiesIsRefusedWithABeepAndTheCursorStays) {
  write_report("r\r\n");
  run([] { ROUTE_FILE("DEVICE.PRN"); },
      {'P', ENTER,
       [&] {
         EXPECT_EQ(at(15, 12, 1), "\xC9");
         EXPECT_EQ(at(16, 22, 16), "How Many Copies?");
         EXPECT_EQ(at(16, 40, 1), "1");
         EXPECT_EQ(at(16, 45, 8), "(1 to 9)");
         EXPECT_EQ(at(18, 25, 23), "Press ENTER to Continue");
       },
       "0", ENTER,
       [&] {
         EXPECT_EQ(screen::beep_count(), 1);
         EXPECT_EQ(screen::cursor().row, 16);
         EXPECT_EQ(screen::cursor().col, 40);
       },
       " ", ENTER,  // nothing at all: refused too
       [&] { EXPECT_EQ(screen::beep_count(), 2); },
       "3", ENTER, ENTER, ESC});
  EXPECT_EQ(port_output("LPT2"), "r\r\nr\r\nr\r\n");
}

TEST_F(reportsRouting, CtrlEnterFinishesTheCopiesAtOnceAndEscQuits) {
  write_report("r\r\n");
  run([] { ROUTE_FILE("DEVICE.PRN"); },
      {'P', ENTER, "2", CTRL_ENTER,   // two copies without the pause prompt
       'P', ENTER, ESC,               // Esc on the unchanged entry reaches the first field: quit
       'P', ENTER, "5", ESC, ESC,     // the first Esc restores the entry, the second quits
       'P', ENTER, CTRL_ESC, ESC});
  EXPECT_EQ(port_output("LPT2"), "r\r\nr\r\n");
}

TEST_F(reportsRouting, EscDuringTheThirdOfFiveCopiesWritesOneCancelMarkAndKeepsTheReport) {
  // Two blocks a copy: the cancel check runs before and after each, four times a copy. The Esc
  // typed ahead with the Enter that ends the copies window is the tenth key the checks read:
  // after the first block of the third copy.
  const std::string r = std::string(290, 'b') + "\r\n";
  write_report(r);
  run([] { ROUTE_FILE("DEVICE.PRN"); },
      {'P', ENTER, "5", ENTER, "\r.........\x1b"});
  EXPECT_EQ(port_output("LPT2"), r + r + r.substr(0, 255) + cancel_mark());
  EXPECT_TRUE(fs::exists(report())) << "a cancelled copy keeps the report file";
  EXPECT_EQ(read_file(report()), r);
  EXPECT_FALSE(on_screen("Printing report")) << "the printing window is closed";
}

TEST_F(reportsRouting, AWriteFailureIsShownWhileThePrintingWindowIsUp) {
  write_file("PORTS.CFG", "LPT2 = /dev/full\n");
  write_report("r\r\n");
  run([] { ROUTE_FILE("DEVICE.PRN"); },
      {'P', ENTER, ENTER, ENTER,
       [&] {
         EXPECT_TRUE(on_screen("Program Stop"));
         EXPECT_TRUE(on_screen("Cannot write to"));
         EXPECT_EQ(at(16, 32, 20), "Printing report ....");
         EXPECT_EQ(at(18, 30, 21), "(Press ESC to Cancel)");
         EXPECT_EQ(screen::attr_at(16, 32), 0x5F);
       },
       ENTER,  // carry on: back in the menu
       [&] {
         EXPECT_FALSE(on_screen("Printing report"));
         EXPECT_TRUE(on_screen("Send report to:"));
       },
       ESC});
}

TEST_F(reportsRouting, EmptyReportSendsNothingButTheDestinationsAreMade) {
  write_report("");
  write_file("old.txt", "old contents");
  run([] { ROUTE_FILE("DEVICE.PRN"); },
      {'P', ENTER, ENTER, ENTER,
       'D', ENTER, "new.txt", ENTER, ENTER,
       'D', ENTER, "old.txt", ENTER, ENTER, ESC});
  ASSERT_TRUE(fs::exists("lpt2.out"));
  EXPECT_EQ(port_output("LPT2"), "");
  ASSERT_TRUE(fs::exists("new.txt"));
  EXPECT_EQ(read_file("new.txt"), "");
  EXPECT_EQ(read_file("old.txt"), "") << "an existing disk file is emptied";
}

TEST_F(reportsRouting, DiskCopyReplacesTheFileAndExpandsTheEscapes) {
  const std::string r = straddling_report();
  write_report(r);
  write_file("copy.txt", std::string(5000, 'z'));
  run([] { ROUTE_FILE("DEVICE.PRN"); },
      {'D', ENTER,
       [&] {
         EXPECT_EQ(at(15, 11, 1), "\xC9");
         EXPECT_EQ(at(16, 13, 12), "File Name  :");
         EXPECT_EQ(at(18, 24, 23), "Press ENTER to Continue");
       },
       "copy.txt", ENTER, ENTER, ESC});
  EXPECT_EQ(read_file("copy.txt"), expanded(r));
}

TEST_F(reportsRouting, FileNameEntryKeepsTheLastNameShownNormalised) {
  write_report("r\r\n");
  fs::create_directory("sub");
  run([] { ROUTE_FILE("DEVICE.PRN"); },
      {'D', ENTER, "./sub/../kept.txt", ENTER,
       [&] { EXPECT_EQ(at(16, 27, 30), "kept.txt                      "); },
       ENTER,
       'D', ENTER,
       [&] { EXPECT_EQ(at(16, 27, 30), "kept.txt                      "); },
       ENTER, ENTER, ESC});
  EXPECT_EQ(read_file("kept.txt"), "r\r\n");
  // The next routing, later in the program, still offers it.
  write_report("s\r\n");
  run([] { ROUTE_FILE("DEVICE.PRN"); }, {'D', ENTER, ENTER, ENTER, ESC});
  EXPECT_EQ(read_file("kept.txt"), "s\r\n");
}

class reportsRoutingRefusedName : public RoutingTest,
                                  public ::testing::WithParamInterface<const char*> {};

TEST_P(reportsRoutingRefusedName, BeepsAndStaysInTheNameEntry) {
  write_report("r\r\n");
  write_file("POS.HLP", "[ROUTE]\nhelp\n");
  const std::string help_before = read_file("POS.HLP");
  run([] { ROUTE_FILE("DEVICE.PRN"); },
      {'D', ENTER, GetParam(), ENTER,
       [&] {
         EXPECT_EQ(screen::beep_count(), 1);
         EXPECT_EQ(screen::cursor().row, 16);  // still in the name entry
       },
       ESC,  // the entry is unchanged since the refusal: Esc leaves the window
       ESC});
  EXPECT_FALSE(fs::exists(report())) << "deleted by the final Esc, not emptied on the way";
  EXPECT_EQ(read_file("POS.HLP"), help_before);
}

INSTANTIATE_TEST_SUITE_P(Names, reportsRoutingRefusedName,
                         ::testing::Values("DEVICE.PRN", "device.prn", "invoice.dat", "POS.HLP",
                                           "LPT1", "sub/none/x.txt", "."));

TEST_F(reportsRouting, ThePauseTakesOnlyEnter) {
  write_report("r\r\n");
  run([] { ROUTE_FILE("DEVICE.PRN"); },
      {'D', ENTER, "p.txt", ENTER, 'x', [&] { EXPECT_EQ(screen::beep_count(), 1); }, ENTER, ESC});
  EXPECT_EQ(read_file("p.txt"), "r\r\n");
}

TEST_F(reportsRouting, CopiesAndFileNameLeaveThePrinterAndTheConfigurationAlone) {
  // Another station saved a new printer setup after this one read the record.
  CLEAR(CFG);
  CFG.LASTPNTR = "A";
  CFG.PNTRA = "TEST PRINTER";
  CFG.PORTA = "LPT2";
  ASSERT_EQ(files::RP3CNFG.add(), 0) << ERROR();
  const CFGRecord ours = CFG;
  CFG.PNTRA = "OTHER STATION";
  ASSERT_EQ(files::RP3CNFG.put(), 0) << ERROR();
  CFG = ours;
  write_report("r\r\n");
  int setups = 0, request_seen = -1;
  set_printer_setup([&] {
    ++setups;
    request_seen = REQUEST;
  });
  REQUEST = 0;
  run([] { ROUTE_FILE("DEVICE.PRN"); },
      {'P', ENTER, ENTER, ENTER, 'D', ENTER, F4, "cfg.txt", ENTER, ENTER, ESC});
  set_printer_setup(nullptr);
  EXPECT_EQ(setups, 1);
  EXPECT_EQ(request_seen, REQ_CHANGE);
  EXPECT_EQ(REQUEST, 0);
  EXPECT_EQ(CURPRINTER, "TEST PRINTER");
  EXPECT_EQ(CURPORT, "LPT2");
  ASSERT_EQ(files::RP3CNFG.get(1), 0);
  EXPECT_EQ(CFG.PNTRA, "OTHER STATION") << "the other station's setup was written over";
  EXPECT_EQ(port_output("LPT2"), "r\r\n");
  EXPECT_EQ(read_file("cfg.txt"), "r\r\n");
}

TEST_F(reportsRouting, PrinterNotReadyOffersRetryUntilThePortCanTakeOutput) {
  write_file("PORTS.CFG", "LPT2 = later/lpt2.out\n");  // its directory does not exist yet
  write_report("r\r\n");
  run([] { ROUTE_FILE("DEVICE.PRN"); },
      {'P', ENTER, ENTER, ENTER,
       [&] {
         EXPECT_EQ(at(9, 22, 1), "\xDA");
         EXPECT_EQ(at(10, 30, 7), "PRINTER");
         EXPECT_EQ(at(10, 38, 6), "(LPT2)");
         EXPECT_EQ(at(10, 45, 3), "NOT");
         EXPECT_EQ(at(10, 49, 5), "READY");
         EXPECT_EQ(screen::attr_at(10, 30), 0x4E);
         EXPECT_EQ(at(12, 27, 14), "Select Action:");
         EXPECT_EQ(at(12, 42, 5), "Retry");
         EXPECT_EQ(at(12, 51, 6), "Cancel");
         EXPECT_EQ(at(14, 29, 27), "Attempt to print the report");
         EXPECT_EQ(screen::attr_at(12, 42), 0x70) << "Retry is preselected";
       },
       ENTER,  // Retry: still not ready, the window stays
       [&] {
         EXPECT_TRUE(on_screen("NOT"));
         fs::create_directory("later");
       },
       ENTER,  // Retry: ready now
       ESC});
  EXPECT_EQ(read_file("later/lpt2.out"), "r\r\n");
}

TEST_F(reportsRouting, PrinterNotReadyCancelledSendsNothing) {
  write_file("PORTS.CFG", "LPT2 = later/lpt2.out\n");
  write_report("r\r\n");
  run([] { ROUTE_FILE("DEVICE.PRN"); },
      {'P', ENTER, ENTER, ENTER, RIGHT,
       [&] { EXPECT_EQ(at(14, 29, 27), "Cancel the report and quit "); },
       ENTER,  // Cancel
       [&] { EXPECT_FALSE(on_screen("NOT")); },
       'P', ENTER, ENTER, ENTER, ESC,  // Esc cancels too
       ESC});
  EXPECT_FALSE(fs::exists("later"));
  EXPECT_FALSE(fs::exists(report()));
}

// F1 in each routing window opens its own topic of the help file made from share/help.
TEST_F(reportsRouting, EveryWindowHasItsHelpTopic) {
  // The help file the build makes from share/help, found as the programs find it.
  const std::string help = shipped_file("POS.HLP");
  ASSERT_FALSE(help.empty()) << "POS.HLP not found from " << exe_dir();
  write_file("POS.HLP", read_file(help));
  write_report("r\r\n");
  const auto help_shows = [&](const char* title) {
    return [=] { EXPECT_EQ(at(5, 10, static_cast<int>(std::strlen(title))), title); };
  };
  run([] { ROUTE_FILE("DEVICE.PRN"); },
      {F1, help_shows("SEND REPORT TO"), ESC,
       ENTER, F1, help_shows("REPORT VIEWER"), ESC, ESC,
       'P', ENTER, F1, help_shows("NUMBER OF COPIES / FILE NAME"), ESC, ESC,
       'D', ENTER, F1, help_shows("NUMBER OF COPIES / FILE NAME"), ESC, ESC,
       [] { write_file("PORTS.CFG", "LPT2 = later/lpt2.out\n"); },
       'P', ENTER, ENTER, ENTER, F1, help_shows("PRINTER NOT READY"), ESC, ESC,
       ESC});
}
