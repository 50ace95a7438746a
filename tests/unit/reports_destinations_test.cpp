// Print destinations: ports pointed at files, spool files when there is no spooler, the
// spooler's lp and lpstat (here stand-in scripts that record what they were given), the
// printer status, and the per-station report directory.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "reports/destinations.h"
#include "reports_test_support.h"

using namespace tillmora;
using test_support::read_bytes;
using test_support::TempDir;
using test_support::write_bytes;
namespace fs = std::filesystem;

namespace {

// Sets up a private data directory and an environment whose lp and lpstat do not exist, so jobs
// here can only go to files. Tests steer the routing by writing PORTS.CFG into that directory,
// then send jobs with print() and look at the files left behind. The directory must stay declared
// before env, which takes its path.
class reports_ports : public ::testing::Test {
 protected:
  TempDir data;
  PrintEnvironment env{
      .data_dir = data.path, .lp = "/nonexistent/lp", .lpstat = "/nonexistent/lpstat"};

  // Sends one whole job the way a caller would: open, write, close. It returns false if any of the
  // three fails and leaves the reason in last_error, which every call overwrites.
  bool print(const std::string& port, const std::string& bytes, PortJob job = {}) {
    std::string error;
    auto d = open_port(port, env, job, error);
    // No destination means the port could not be opened, and the reason is then in error, as there
    // is no object to ask.
    if (!d) {
      last_error = error;
      return false;
    }
    // A job counts as printed only if close() succeeds as well, since a failure may show up only
    // when the job is finished. After a failed write, close() is not called.
    bool ok = d->write(bytes) && d->close();
    last_error = d->error();
    return ok;
  }
  std::vector<fs::path> spool_files() { return test_support::entries(data / "SPOOL"); }
  std::string last_error;
};

TEST_F(reports_ports, PortPointedAtAFileReceivesTheBytes) {
  // The relative target lands in the data directory and the absolute one is used as it is. The
  // port is written in lower case here but opened as LPT2 below.
  write_bytes(data / "PORTS.CFG",
              "# test printers\nlpt2 = printed.prn\nLPT3 = " + (data / "abs.prn").string() + "\n");
  ASSERT_TRUE(print("LPT2", "PAGE 1\r\n\f")) << last_error;
  // Lower case and a trailing blank still name the same port, so this job is added to the same
  // file.
  ASSERT_TRUE(print("lpt2 ", "PAGE 2\r\n\f")) << last_error;
  EXPECT_EQ(read_bytes(data / "printed.prn"), "PAGE 1\r\n\fPAGE 2\r\n\f");  // jobs add up
  ASSERT_TRUE(print("LPT3", "X"));
  EXPECT_EQ(read_bytes(data / "abs.prn"), "X");
  PortTarget t = resolve_port("LPT2", env);
  EXPECT_EQ(t.kind, PortTarget::Kind::File);
  EXPECT_TRUE(t.configured);
  EXPECT_TRUE(printer_status("LPT2", env).ready());
  // The raw bytes are kept: no conversion on the way to a file.
  ASSERT_TRUE(print("LPT2",
                    "\x1b"
                    "E\x82"));
  // Each of the first two jobs is 9 bytes, six for the text and three for CR, LF and form feed, so
  // the third job starts at offset 18.
  EXPECT_EQ(read_bytes(data / "printed.prn").substr(18),
            "\x1b"
            "E\x82");
}

TEST_F(reports_ports, WithoutSpoolerJobsBecomeSpoolFiles) {
  ASSERT_TRUE(print("LPT1", "FIRST")) << last_error;
  ASSERT_TRUE(print("PRN", "SECOND")) << last_error;  // the standard printer device is LPT1
  auto files = spool_files();
  ASSERT_EQ(files.size(), 2u);
  std::sort(files.begin(), files.end());
  std::string both = read_bytes(files[0]) + read_bytes(files[1]);
  // File names need not sort in the order the jobs were sent, so either order is accepted.
  EXPECT_TRUE(both == "FIRSTSECOND" || both == "SECONDFIRST") << both;
  for (auto& f : files) {
    // Both names start with LPT1, including the job sent to PRN: the file is named after the port
    // it resolves to.
    EXPECT_EQ(f.filename().string().substr(0, 5), "LPT1-");
    EXPECT_EQ(f.extension(), ".prn");
  }
  PrinterStatus st = printer_status("LPT1", env);
  EXPECT_TRUE(st.ready()) << st.text;
  // Compared for equality, not bit by bit, so no error bit may be set beside these two.
  EXPECT_EQ(st.ax, kStatusNotBusy | kStatusSelected);
}

TEST_F(reports_ports, NoSpoolerAndNowhereToWriteIsNotReady) {
  // A plain file of that name keeps the spool directory from being created, even when the tests
  // run as root.
  write_bytes(data / "SPOOL", "a file where the spool directory should be");
  PrinterStatus st = printer_status("LPT1", env);
  EXPECT_FALSE(st.ready());
  EXPECT_TRUE(st.ax & kStatusIoError);
  EXPECT_NE(st.text.find("spool"), std::string::npos) << st.text;
  EXPECT_FALSE(print("LPT1", "LOST?"));
  EXPECT_FALSE(last_error.empty());
}

TEST_F(reports_ports, FileTargetsThatCannotBeWrittenAreNotReady) {
  // The first target lies in a directory that does not exist. The second is the Linux device that
  // can be opened but refuses every write as if the disk were full.
  write_bytes(data / "PORTS.CFG", "LPT1 = missing/dir/out.prn\nLPT2 = /dev/full\n");
  PrinterStatus st = printer_status("LPT1", env);
  EXPECT_FALSE(st.ready());
  EXPECT_TRUE(st.ax & kStatusIoError);
  EXPECT_FALSE(print("LPT1", "X"));
  // A device that opens is ready; writing to it still reports its failure.
  EXPECT_TRUE(printer_status("LPT2", env).ready());
  EXPECT_FALSE(print("LPT2", "X"));
  // The operator has to learn which target failed, so the message must hold its path.
  EXPECT_NE(last_error.find("/dev/full"), std::string::npos);
}

TEST_F(reports_ports, BadSettingsAreReported) {
  // LPT1 has a valid line of its own, yet it is refused too: one wrong line makes the whole file
  // unusable, rather than sending jobs to a place nobody chose.
  write_bytes(data / "PORTS.CFG", "LPT1 = out.prn\nthis line is wrong\n");
  PrinterStatus st = printer_status("LPT1", env);
  EXPECT_FALSE(st.ready());
  EXPECT_NE(st.text.find("PORTS.CFG line 2"), std::string::npos) << st.text;
  EXPECT_FALSE(print("LPT1", "X"));
  EXPECT_NE(last_error.find("PORTS.CFG line 2"), std::string::npos);
  // A queue name that starts with a dash is refused, although the line otherwise has the right
  // form.
  write_bytes(data / "PORTS.CFG", "LPT1 = queue:-oops\n");
  EXPECT_FALSE(printer_status("LPT1", env).ready());
}

TEST_F(reports_ports, PortNames) {
  // This list adds to the built-in names, as LPT1, LPT4 and PRN are accepted below without being
  // in it. The blank after PTR shows that padding in the list is ignored.
  env.port_names = {"COM1", "PTR "};
  for (const char* yes : {"LPT1", "lpt4", " PRN ", "COM1", "ptr"})
    EXPECT_TRUE(is_port_name(yes, env)) << yes;
  // The name must match as a whole: LPT1.TXT is not a port here, and the built-in LPT names stop
  // before 5.
  for (const char* no : {"LPT5", "DEVICE.PRN", "", "LPT1.TXT"})
    EXPECT_FALSE(is_port_name(no, env)) << no;
}

// A stand-in spooler: lpstat prints what the test put in lpstat.out; lp records its arguments
// and the job, and exits with what lp.rc holds.
class reports_spooler : public reports_ports {
 protected:
  void SetUp() override {
    fs::create_directory(data / "bin");
    script("lpstat", "#!/bin/sh\ncat '" + (data / "lpstat.out").string() + "'\n");
    // Saves its arguments one per line and its standard input as the job. The refusal text is
    // printed whatever the exit code, so it means something only when lp.rc is not 0.
    script("lp", "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + (data / "lp.args").string() +
                     "'\ncat > '" + (data / "lp.job").string() + "'\necho 'lp: " +
                     "refused by test' >&2\nexit $(cat '" + (data / "lp.rc").string() + "')\n");
    // lpoptions -p QUEUE: what lpoptions-QUEUE.out holds; a queue without one is unknown.
    script("lpoptions", "#!/bin/sh\ncat '" + (data / "lpoptions-").string() + "'\"$2\".out\n");
    write_bytes(data / "lp.rc", "0");
    // Only lp and lpstat get a path; lpoptions has none in env and simply stands in the same
    // directory.
    env.lp = (data / "bin" / "lp").string();
    env.lpstat = (data / "bin" / "lpstat").string();
  }
  // The file has to be made executable after it is written, or the spooler commands could not be
  // started.
  void script(const std::string& name, const std::string& text) {
    write_bytes(data / "bin" / name, text);
    ::chmod((data / "bin" / name).c_str(), 0755);
  }
  void spooler_says(const std::string& text) { write_bytes(data / "lpstat.out", text); }
  // Splits lp.args back into arguments. It relies on the newline that printf puts after each one,
  // the last included, and an argument that itself held a newline would come back as two.
  std::vector<std::string> lp_args() {
    std::vector<std::string> out;
    std::string all = read_bytes(data / "lp.args");
    for (std::size_t i = 0; i < all.size();) {
      auto nl = all.find('\n', i);
      out.push_back(all.substr(i, nl - i));
      i = nl + 1;
    }
    return out;
  }
  // One queue has the name of a port in different case, and the default queue is another one, so a
  // test can tell a match by name from the fallback.
  const char* kRunning =
      "scheduler is running\n"
      "system default destination: office\n"
      "Lpt1 accepting requests since Mon 01 Jan 2024 10:00:00 AM\n"
      "office accepting requests since Mon 01 Jan 2024 10:00:00 AM\n"
      "printer Lpt1 is idle.  enabled since Mon 01 Jan 2024 10:00:00 AM\n"
      "printer office now printing office-3.  enabled since Mon 01 Jan 2024\n";
};

TEST_F(reports_spooler, PortGoesToTheQueueOfItsNameElseTheDefault) {
  spooler_says(kRunning);
  PortTarget t = resolve_port("LPT1", env);
  EXPECT_EQ(t.kind, PortTarget::Kind::Queue);
  // The match ignores case, but the result keeps the spooler's own spelling.
  EXPECT_EQ(t.queue, "Lpt1");
  t = resolve_port("LPT2", env);
  EXPECT_EQ(t.kind, PortTarget::Kind::Queue);
  EXPECT_EQ(t.queue, "");  // the default queue
  EXPECT_TRUE(printer_status("LPT2", env).ready());
  // The target's queue name is empty, yet the status text must name the queue that is really used.
  EXPECT_NE(printer_status("LPT2", env).text.find("office"), std::string::npos);
}

TEST_F(reports_spooler, RawJobsGoUntouchedThroughLp) {
  spooler_says(kRunning);
  // The word Raw in the printer model is what sets this queue apart from the text queues in the
  // tests below.
  write_bytes(data / "lpoptions-Lpt1.out",
              "copies=1 device-uri=socket://10.0.0.9 printer-make-and-model='Local Raw Printer' "
              "printer-type=4\n");
  std::string bytes = "\x1b@INVOICE\x82\r\n\f";
  ASSERT_TRUE(print("lpt1", bytes, {.title = "Invoice 4711"})) << last_error;
  // The queue is joined to -d in one argument, the given title is used unchanged, and the final
  // dash makes lp read the job from standard input.
  EXPECT_EQ(lp_args(),
            (std::vector<std::string>{"-dLpt1", "-t", "Invoice 4711", "-o", "raw", "-"}));
  EXPECT_EQ(read_bytes(data / "lp.job"), bytes);
  EXPECT_TRUE(spool_files().empty());
}

TEST_F(reports_spooler, TextJobsAreConvertedForTheTextFilter) {
  spooler_says(kRunning);
  // The bytes are code page 437: 0x82 is é, and the next three draw a double line box edge. They
  // must arrive as UTF-8, with CR, LF and form feed unchanged.
  ASSERT_TRUE(print("LPT3", "Caf\x82 \xC9\xCD\xBB\r\n\f")) << last_error;
  auto args = lp_args();
  ASSERT_EQ(args.size(), 5u);  // no -d: the default queue
  // Arguments 0 and 1 are -t and the title, so the options start at index 2.
  EXPECT_EQ(args[2], "-o");
  EXPECT_EQ(args[3], "document-format=text/plain");
  EXPECT_EQ(read_bytes(data / "lp.job"), "Caf\xC3\xA9 \xE2\x95\x94\xE2\x95\x90\xE2\x95\x97\r\n\f");
}

TEST(reports_job_title, NamesTheReportByItsFirstHeading) {
  // Single letters set apart by one blank are joined into a word, and a wider gap separates words.
  // Control codes, blank lines and a line holding just a date are passed over, and text with no
  // heading gets the general title.
  struct Case {
    const char* text;
    const char* title;
  } cases[] = {
      {"\x1b@\r\n                       D A I L Y    R E P O R T\r\n\r\nCompany: X", "Tillmora: DAILY REPORT"},
      {"\r\n\r\n  INVOICE   No. 4711\r\n", "Tillmora: INVOICE No. 4711"},
      {"   12/25/26\r\nStock  Status\r\n", "Tillmora: Stock Status"},
      {"Caf\x82 au lait\r\n", "Tillmora: Caf\xC3\xA9 au lait"},
      {"\f\r\n", "Tillmora report"},
      {"", "Tillmora report"},
  };
  for (const Case& c : cases) EXPECT_EQ(job_title(c.text), c.title) << ::testing::PrintToString(c.text);
  // The limit of 80 bytes covers the prefix as well as the heading.
  EXPECT_LE(job_title(std::string(200, 'A')).size(), 80u);
}

TEST_F(reports_spooler, ADriverQueueGetsTextWithATitleNamingTheReport) {
  spooler_says(kRunning);
  // LPT2 has no queue of its own, so the options that matter are those of office, the default.
  write_bytes(data / "lpoptions-office.out", "printer-make-and-model='Generic CUPS-PDF Printer (no options)'\n");
  ASSERT_TRUE(print("LPT2", "  S T O C K    S T A T U S\r\n\xC9\r\n\f")) << last_error;
  // No title was passed to print(), so it comes from the heading in the job.
  EXPECT_EQ(lp_args(), (std::vector<std::string>{"-t", "Tillmora: STOCK STATUS", "-o",
                                                 "document-format=text/plain", "-"}));
  // Joining the spaced letters affects the title alone; the printed heading keeps its spacing.
  EXPECT_EQ(read_bytes(data / "lp.job"), "  S T O C K    S T A T U S\r\n\xE2\x95\x94\r\n\f");
}

// A bell for the printer itself: a raw queue rings, a driver queue would print it as a page, and
// a spool file would keep a bell that rings nothing.
TEST_F(reports_spooler, BytesForTheDeviceGoOnlyToARawPrinter) {
  const PortJob bell{.title = "Tillmora", .device_only = true};
  spooler_says(kRunning);
  ASSERT_TRUE(print("LPT2", "\x07", bell)) << last_error;  // the default queue, a driver
  // The job was dropped and print() still returned true, as leaving out a bell is no error. This
  // must be checked before the raw job below, which creates lp.job.
  EXPECT_FALSE(fs::exists(data / "lp.job"));
  write_bytes(data / "lpoptions-Lpt1.out", "printer-make-and-model='Local Raw Printer'\n");
  ASSERT_TRUE(print("LPT1", "\x07", bell)) << last_error;
  EXPECT_EQ(read_bytes(data / "lp.job"), "\x07");
  spooler_says("scheduler is not running\n");
  ASSERT_TRUE(print("LPT1", "\x07", bell)) << last_error;
  EXPECT_TRUE(spool_files().empty());
}

TEST_F(reports_spooler, RefusedJobIsKeptAndReported) {
  spooler_says(kRunning);
  write_bytes(data / "lp.rc", "1");
  // The job is saved to a spool file, but print() still returns false, because the spooler refused
  // it and the operator has to know.
  EXPECT_FALSE(print("LPT1", "KEEP ME"));
  EXPECT_NE(last_error.find("refused by test"), std::string::npos) << last_error;
  auto files = spool_files();
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(read_bytes(files[0]), "KEEP ME");
  // The error must give the full path of the kept file, or the operator could not find it.
  EXPECT_NE(last_error.find(files[0].string()), std::string::npos) << last_error;
}

struct QueueCase {
  const char* lpstat;
  uint16_t bit;  // 0: ready
};

class reports_spooler_status : public reports_spooler,
                               public ::testing::WithParamInterface<QueueCase> {};

TEST_P(reports_spooler_status, FromWhatTheSpoolerSays) {
  // The setting names the queue directly, so lab is used although it does not match the port name.
  // The capital Q shows that the prefix is read without regard to case.
  write_bytes(data / "PORTS.CFG", "LPT1 = Queue:lab\n");
  spooler_says(GetParam().lpstat);
  PrinterStatus st = printer_status("LPT1", env);
  // Zero has no bit to test for, so the ready case needs its own branch.
  if (GetParam().bit == 0) {
    EXPECT_TRUE(st.ready()) << st.text;
  } else {
    EXPECT_FALSE(st.ready()) << st.text;
    EXPECT_TRUE(st.ax & GetParam().bit) << std::hex << st.ax << " " << st.text;
  }
}

// A disabled queue reports a time-out. A queue that refuses jobs is an I/O error even while its
// printer is idle and enabled, and so are a queue the spooler does not list and a scheduler that
// is down.
INSTANTIATE_TEST_SUITE_P(
    Queues, reports_spooler_status,
    ::testing::Values(
        QueueCase{"scheduler is running\nlab accepting requests since x\nprinter lab is idle.  "
                  "enabled since x\n",
                  0},
        QueueCase{"scheduler is running\nlab accepting requests since x\nprinter lab disabled "
                  "since x -\n\treason unknown\n",
                  kStatusTimeOut},
        QueueCase{"scheduler is running\nlab not accepting requests since x -\n\treason\n"
                  "printer lab is idle.  enabled since x\n",
                  kStatusIoError},
        QueueCase{"scheduler is running\nother accepting requests since x\n", kStatusIoError},
        QueueCase{"scheduler is not running\n", kStatusIoError}));

// An installed spooler that does not answer is a printer that is not ready (not "no spooler");
// a job sent all the same waits in a spool file, and the operator is told where.
TEST_F(reports_spooler, SchedulerDownIsNotReadyAndAJobSentIsKeptAndNamed) {
  spooler_says("scheduler is not running\n");
  EXPECT_EQ(resolve_port("LPT1", env).kind, PortTarget::Kind::Queue);
  PrinterStatus st = printer_status("LPT1", env);
  EXPECT_FALSE(st.ready());
  EXPECT_NE(st.text.find("does not answer"), std::string::npos) << st.text;
  std::vector<std::string> told;
  env.on_kept = [&](const std::string& m) { told.push_back(m); };
  // Unlike a job that lp refuses, a job kept because the scheduler is down counts as sent; on_kept
  // is how the operator hears of it.
  ASSERT_TRUE(print("LPT1", "WAITS")) << last_error;
  ASSERT_EQ(spool_files().size(), 1u);
  // With the scheduler down, lp must not be run at all.
  EXPECT_FALSE(fs::exists(data / "lp.job"));
  ASSERT_EQ(told.size(), 1u);
  EXPECT_NE(told[0].find(spool_files()[0].string()), std::string::npos) << told[0];
}

// ---- station directories ----

class reports_station : public ::testing::Test {
 protected:
  TempDir data;
  std::vector<fs::path> stations() { return test_support::entries(data / ".stations"); }
};

TEST_F(reports_station, ReportFileMapsIntoTheStationsOwnDirectory) {
  fs::path dir;
  {
    StationDirectory a(data.path), b(data.path);
    // Case, surrounding blanks and a leading plus sign make no difference: each form gives the
    // same path.
    for (const char* name : {"DEVICE.PRN", "device.prn", " +Device.Prn  "})
      EXPECT_EQ(a.report_path(name), a.dir() / "DEVICE.PRN") << name;
    // Only the report file is moved into the station directory; other names, ports included, come
    // back unchanged.
    EXPECT_EQ(a.report_path("OUT.TXT"), fs::path("OUT.TXT"));
    EXPECT_EQ(a.report_path("LPT1"), fs::path("LPT1"));
    EXPECT_NE(a.dir(), b.dir());  // two stations never share a report file
    EXPECT_EQ(a.dir().parent_path(), data.path / ".stations");
    EXPECT_EQ(stations().size(), 2u);
    // Copied because the check after the block needs the path when the station object is already
    // gone.
    dir = a.dir();
    write_bytes(a.report_path("DEVICE.PRN"), "report");
    // Both are alive: a sweep keeps them.
    EXPECT_EQ(StationDirectory::remove_stale(data.path), 0);
    EXPECT_EQ(stations().size(), 2u);
  }
  EXPECT_FALSE(fs::exists(dir));  // gone with the station
  EXPECT_TRUE(stations().empty());
}

TEST_F(reports_station, DeadStationsAreSweptAway) {
  // A real second process is needed, since a station in this process would still count as alive.
  pid_t pid = fork();
  if (pid == 0) {
    // A station that dies without cleaning up.
    StationDirectory s(data.path);
    write_bytes(s.report_path("DEVICE.PRN"), "left behind");
    // Leaves without running destructors, so the directory stays behind, and keeps the child from
    // going on with the rest of the tests.
    _exit(0);
  }
  int status = 0;
  // Waiting makes sure the child has ended and been reaped, so that its process can no longer look
  // alive to the sweep.
  waitpid(pid, &status, 0);
  ASSERT_EQ(stations().size(), 1u);
  StationDirectory live(data.path);
  live.dir();  // making a station directory sweeps the dead ones
  auto left = stations();
  ASSERT_EQ(left.size(), 1u);
  // The one directory left must be the live station's own: the sweep may not take it along with
  // the dead one.
  EXPECT_EQ(left[0], live.dir());
}

}  // namespace
