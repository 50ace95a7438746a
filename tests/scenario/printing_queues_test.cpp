// The first prints of a new installation on the queues a machine may have, through the routing
// menu and a private CUPS scheduler: a queue with a driver gets the report as text (no control
// strings, a title naming the report), a raw queue gets the control strings, a spooler that does
// not answer shows the printer-not-ready window, and a job kept in a spool file is named on the
// screen and sent from the kept jobs once a printer is there.
#include <arpa/inet.h>
#include <algorithm>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include "scenario/printing_cups_fixture.h"

using namespace tillmora;
using namespace tillmora::testing;

namespace {

constexpr const char* kRawQueue = "TILLMORA_RAW";

// A report as the report layer writes it: a letter-spaced heading, control-code escapes for the
// test printer's strings, an accented letter in code page 437.
std::string daily_report() {
  return control_code(1) + "\r\n                             D A I L Y    R E P O R T\r\n\r\n" +
         control_code(3) + "Caf\x82 au lait         12.50\r\nTotal sold            12.50\r\n" +
         control_code(2) + "\f";
}

}  // namespace

class printingQueues : public CupsTest {
 protected:
  void SetUp() override {
    CupsTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    // A new installation: no PORTS.CFG, LPT1 goes to the machine's default queue.
    fs::remove("PORTS.CFG");
    CURPORT = "LPT1";
    ASSERT_EQ(lpadmin({"-d", kQueue}).code, 0);
    write_report(daily_report());
  }
  std::vector<fs::path> kept() {
    std::vector<fs::path> out;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(kSpoolDirectory, ec)) out.push_back(e.path());
    return out;
  }
};

TEST_F(printingQueues, AQueueWithADriverGetsTheReportAsTextTitledByItsHeading) {
  run([] { ROUTE_FILE("DEVICE.PRN"); }, {'P', ENTER, ENTER, ENTER, ESC});
  std::vector<std::string> names;
  const std::vector<std::string> pdfs = arrived_pdfs_named(&names);
  ASSERT_EQ(pdfs.size(), 1u);
  const std::string& text = pdfs[0];
  // (pdftotext gives the columns back with fewer blanks.)
  EXPECT_NE(text.find("Caf\xC3\xA9 au lait"), std::string::npos) << text;
  EXPECT_NE(text.find("Total sold"), std::string::npos) << text;
  for (const char* control : {kSetup, kFinish, kPica})
    EXPECT_EQ(text.find(control), std::string::npos) << control << " reached the page:\n" << text;
  // cups-pdf names the file after the job's title.
  EXPECT_NE(names[0].find("DAILY_REPORT"), std::string::npos) << names[0];
  EXPECT_TRUE(kept().empty());
}

// A network printer on a raw queue (AppSocket, as a JetDirect port): the test listens where the
// printer would and takes the bytes the spooler sends it.
TEST_F(printingQueues, ARawQueueGetsTheControlStringsAndTheBytesAsTheyAre) {
  const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(listener, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ASSERT_EQ(listen(listener, 1), 0);
  ASSERT_EQ(getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len), 0);
  std::string printed;
  std::thread printer([&] {
    pollfd p{listener, POLLIN, 0};
    if (poll(&p, 1, 20000) != 1) return;
    const int conn = accept(listener, nullptr, nullptr);
    char buf[4096];
    ssize_t n;
    while ((n = read(conn, buf, sizeof buf)) > 0) printed.append(buf, static_cast<std::size_t>(n));
    close(conn);
  });
  Ran add = lpadmin({"-p", kRawQueue, "-E", "-v", "socket://127.0.0.1:" + std::to_string(ntohs(addr.sin_port)),
                     "-m", "raw"});
  ASSERT_EQ(add.code, 0) << add.output;
  ASSERT_EQ(lpadmin({"-d", kRawQueue}).code, 0);
  run([] { ROUTE_FILE("DEVICE.PRN"); }, {'P', ENTER, ENTER, ENTER, ESC});
  printer.join();
  close(listener);
  EXPECT_EQ(printed, std::string(kSetup) + "\r\n                             D A I L Y    R E P O R T\r\n\r\n" +
                         kPica + "Caf\x82 au lait         12.50\r\nTotal sold            12.50\r\n" + kFinish + "\f")
      << read_file(cups / "log/error_log");
}

TEST_F(printingQueues, ASpoolerThatDoesNotAnswerIsAPrinterNotReady) {
  stop_scheduler();
  run([] { ROUTE_FILE("DEVICE.PRN"); }, {'P', ENTER, ENTER, ENTER, [] {
                EXPECT_TRUE(on_screen("PRINTER (LPT1) NOT READY"));
                EXPECT_TRUE(on_screen("The print spooler does not answer"));
                EXPECT_TRUE(on_screen("Retry"));
              },
              ENTER,  // Retry: still not ready, the window stays
              [] { EXPECT_TRUE(on_screen("does not answer")); }, ESC,
              [] { EXPECT_TRUE(on_screen("Send report to:")); }, ESC});
  EXPECT_TRUE(kept().empty()) << "nothing is sent, nothing is kept while the operator cancels";
}

TEST_F(printingQueues, AJobKeptWithoutASpoolerIsNamedAndSentFromTheKeptJobs) {
  set_print_setup({.station = station.get(), .lp = "/nonexistent/lp", .lpstat = "/nonexistent/lpstat"});
  std::string named;
  run([] { ROUTE_FILE("DEVICE.PRN"); }, {'P', ENTER, ENTER, ENTER, [&] {
                EXPECT_TRUE(on_screen("Not printed"));
                EXPECT_TRUE(on_screen("No print spooler on this machine"));
                ASSERT_EQ(kept().size(), 1u);
                // The window names the spool file the job is in.
                named = kept()[0].filename().string();
                EXPECT_TRUE(on_screen(named.substr(0, 20))) << named;
              },
              ENTER,
              [] {
                EXPECT_TRUE(on_screen("Send report to:"));
                EXPECT_TRUE(on_screen("Kept jobs: 1"));
              },
              ESC});
  ASSERT_EQ(kept().size(), 1u);
  EXPECT_EQ(read_file(kept()[0]).find(kSetup), 0u) << "kept as the printer would have had it";

  // The spooler is back: F6 in the routing menu lists the job, Enter sends it.
  set_print_setup({.station = station.get()});
  write_report(daily_report());
  run([] { ROUTE_FILE("DEVICE.PRN"); },
      {F6,
       [&] {
         EXPECT_TRUE(on_screen("Print jobs kept in the spool folder"));
         EXPECT_TRUE(on_screen(named.substr(0, 30))) << named;
       },
       DEL, [&] { EXPECT_TRUE(on_screen("Press DEL again to delete")); }, ENTER,
       [&] { EXPECT_TRUE(on_screen("No print jobs are kept.")); }, ESC, ESC});
  EXPECT_TRUE(kept().empty()) << "the job went to the printer";
  const std::vector<std::string> pdfs = arrived_pdfs();
  ASSERT_EQ(pdfs.size(), 1u);
  EXPECT_NE(pdfs[0].find("Total sold"), std::string::npos) << pdfs[0];
}

// ---- the kept jobs, with the ports pointed at files (no spooler needed) ----

class printingKeptJobs : public RoutingTest {
 protected:
  void SetUp() override {
    RoutingTest::SetUp();
    fs::create_directory(kSpoolDirectory);
    write_file(fs::path(kSpoolDirectory) / "LPT1-20260105-090000-11-1.prn", "FIRST JOB\r\n\f");
    write_file(fs::path(kSpoolDirectory) / "LPT1-20260106-090000-11-2.prn", "SECOND JOB\r\n\f");
    write_report("A REPORT\r\n\f");
  }
  static std::vector<std::string> kept_names() {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(kSpoolDirectory)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
};

TEST_F(printingKeptJobs, DelTwiceDeletesAndEnterSendsToTheCurrentPrinter) {
  run([] { ROUTE_FILE("DEVICE.PRN"); },
      {[] { EXPECT_TRUE(on_screen("F6 Kept jobs: 2")); }, F6,
       [] {
         EXPECT_TRUE(on_screen("Print jobs kept in the spool folder"));
         EXPECT_TRUE(on_screen("LPT1-20260105-090000-11-1.prn"));
         EXPECT_TRUE(on_screen("LPT1-20260106-090000-11-2.prn"));
       },
       DEL, [] { EXPECT_TRUE(on_screen("Press DEL again to delete LPT1-20260105")); },
       [] { EXPECT_EQ(kept_names().size(), 2u) << "one Del deletes nothing"; }, DEL,
       [] {
         EXPECT_EQ(kept_names(), std::vector<std::string>{"LPT1-20260106-090000-11-2.prn"});
         EXPECT_TRUE(on_screen("Deleted LPT1-20260105"));
       },
       ENTER,  // the second job, to the current printer (LPT2, a file)
       [] {
         EXPECT_TRUE(on_screen("Sent LPT1-20260106-090000-11-2.prn to file"));
       },
       ESC, [] { EXPECT_FALSE(on_screen("Kept jobs:")) << "none left"; }, ESC});
  EXPECT_TRUE(kept_names().empty());
  EXPECT_EQ(port_output("LPT2"), "SECOND JOB\r\n\f") << "sent as it was kept";
}

TEST_F(printingKeptJobs, AJobForAPortWithoutAPrinterStaysWhereItIs) {
  write_file("PORTS.CFG", "LPT1 = lpt1.out\nLPT2 = spool\n");
  run([] { ROUTE_FILE("DEVICE.PRN"); },
      {F6, ENTER,
       [] {
         EXPECT_TRUE(on_screen("Not sent"));
         EXPECT_TRUE(on_screen("Port LPT2 has no printer"));
       },
       ENTER, ESC, ESC});
  EXPECT_EQ(kept_names().size(), 2u) << "nothing sent, nothing lost, no copy made";
}

TEST_F(printingKeptJobs, AJobPrintedToSpoolFilesIsNamedOnTheScreen) {
  write_file("PORTS.CFG", "LPT1 = lpt1.out\nLPT2 = spool\n");
  std::vector<std::string> before = kept_names();
  run([] { ROUTE_FILE("DEVICE.PRN"); },
      {'P', ENTER, ENTER, ENTER,
       [&] {
         EXPECT_TRUE(on_screen("Not printed"));
         EXPECT_TRUE(on_screen("The job is kept in spool file"));
         std::vector<std::string> now = kept_names();
         ASSERT_EQ(now.size(), 3u);
         for (const std::string& n : now)
           if (std::find(before.begin(), before.end(), n) == before.end())
             EXPECT_TRUE(on_screen(n)) << n << " is named";
       },
       ENTER, [] { EXPECT_TRUE(on_screen("F6 Kept jobs: 3")); }, ESC});
}
