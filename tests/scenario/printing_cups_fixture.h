// A private CUPS scheduler for printing tests: its own configuration, spool and log directories
// and socket under a temporary directory, started and stopped by the test, with cups-pdf's
// output going to the test's own folder. The machine's own CUPS configuration is not touched: the
// scheduler runs in a mount namespace of its own in which cups-pdf's configuration file is
// replaced by the test's. The packages come from scripts/ensure-packages (./test runs it); the
// test is skipped, saying why, only for a user who cannot install them or when the scheduler
// cannot start.
#pragma once
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <thread>
#include <vector>

#include "scenario/reports_routing_fixture.h"
#include "support/station.h"

extern char** environ;

namespace tillmora::testing {

constexpr const char* kQueue = "TILLMORA_PDF";
constexpr const char* kBackend = "/usr/lib/cups/backend/cups-pdf";
constexpr const char* kPdfConfig = "/etc/cups/cups-pdf.conf";
constexpr const char* kPpd = "/usr/share/ppd/cups-pdf/CUPS-PDF_noopt.ppd";

struct Ran {
  bool finished = false;
  int code = -1;
  std::string output;  // stdout and stderr
};

// Runs a program with an argument vector (no shell) and waits for it, up to timeout_s.
inline Ran run_program(const std::vector<std::string>& argv, const fs::path& scratch, int timeout_s = 60,
                const std::vector<std::string>& extra_env = {}) {
  Ran r;
  const fs::path out = scratch / "program.out";
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_adddup2(&fa, 1, 2);
  std::vector<std::string> env_s;
  for (char** e = environ; *e; ++e) env_s.emplace_back(*e);
  env_s.insert(env_s.end(), extra_env.begin(), extra_env.end());
  std::vector<char*> args, envp;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  for (auto& e : env_s) envp.push_back(e.data());
  envp.push_back(nullptr);
  pid_t pid = -1;
  int rc = posix_spawnp(&pid, argv[0].c_str(), &fa, nullptr, args.data(), envp.data());
  posix_spawn_file_actions_destroy(&fa);
  if (rc != 0) {
    r.output = argv[0] + ": cannot run";
    return r;
  }
  int status = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeout_s);
  while (waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      r.output = read_file(out) + "\n" + argv[0] + ": no answer in time";
      return r;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  r.finished = true;
  r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  r.output = read_file(out);
  return r;
}

inline bool executable(const char* p) { return access(p, X_OK) == 0; }

// What the test needs of the machine; "" when everything is there.
inline std::string missing_parts() {
  std::string missing;
  for (const char* p : {"/usr/sbin/cupsd", "/usr/sbin/lpadmin", "/usr/bin/lp", "/usr/bin/lpstat",
                        "/usr/sbin/cupsenable", "/usr/sbin/cupsdisable", "/usr/bin/pdftotext",
                        "/usr/bin/pdftocairo", kBackend, "/usr/lib/cups/filter/texttopdf"})
    if (!executable(p)) missing += std::string(missing.empty() ? "" : ", ") + p;
  for (const char* p : {kPdfConfig, kPpd})
    if (access(p, R_OK) != 0) missing += std::string(missing.empty() ? "" : ", ") + p;
  return missing;
}

inline std::size_t count(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (auto p = text.find(what); p != std::string::npos; p = text.find(what, p + what.size())) ++n;
  return n;
}

class CupsTest : public RoutingTest {
 protected:
  fs::path cups;  // the scheduler's own directory
  pid_t scheduler = -1;

  void SetUp() override {
    RoutingTest::SetUp();
    if (HasFatalFailure()) return;
    // The packages come from scripts/ensure-packages, which ./test runs; a test installs nothing.
    const std::string missing = missing_parts();
    if (!missing.empty()) {
      if (geteuid() != 0)
        GTEST_SKIP() << "CUPS with cups-pdf and poppler-utils are not installed (" << missing
                     << "): scripts/ensure-packages test installs them as root";
      FAIL() << "missing: " << missing << " (scripts/ensure-packages test installs them)";
    }
    if (geteuid() != 0)
      GTEST_SKIP() << "the cups-pdf backend runs only under a scheduler started by root";
    start_scheduler();
    if (IsSkipped() || HasFatalFailure()) return;
    // Printing goes through the real lp and lpstat, to the private scheduler.
    set_print_setup({.station = station.get()});
    Ran add = lpadmin({"-p", kQueue, "-E", "-v", "cups-pdf:/", "-P", kPpd,
                       // The poppler renderer loses the text of the PDF; cairo keeps it.
                       "-o", "pdftops-renderer-default=pdftocairo"});
    ASSERT_EQ(add.code, 0) << add.output;
  }

  void TearDown() override {
    stop_scheduler();
    unsetenv("CUPS_SERVER");
    RoutingTest::TearDown();
    std::error_code ec;
    if (!cups.empty()) fs::remove_all(cups, ec);
  }

  // Ends the scheduler (its socket stays, with nobody behind it).
  void stop_scheduler() {
    if (scheduler > 0) {
      kill(scheduler, SIGTERM);
      int status = 0;
      bool gone = false;
      for (int i = 0; i < 200 && !gone; ++i) {
        gone = waitpid(scheduler, &status, WNOHANG) == scheduler;
        if (!gone) std::this_thread::sleep_for(std::chrono::milliseconds(50));
      }
      if (!gone) {
        kill(scheduler, SIGKILL);
        waitpid(scheduler, &status, 0);
      }
      scheduler = -1;
    }
  }

  Ran lpadmin(std::vector<std::string> args) {
    args.insert(args.begin(), "lpadmin");
    return run_program(args, cups);
  }
  Ran client(const std::vector<std::string>& args) { return run_program(args, cups); }

  void start_scheduler() {
    std::string tmpl = "/tmp/tillmora-cups-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    cups = tmpl;
    chmod(cups.c_str(), 0755);  // the filters run as the spooler's own user
    for (const char* d : {"etc", "spool", "state", "cache", "log"}) fs::create_directory(cups / d);
    for (const char* d : {"tmp", "pdf", "pdf-spool"}) {
      fs::create_directory(cups / d);
      chmod((cups / d).c_str(), 01777);
    }
    const fs::path sock = cups / "cups.sock";
    write_file(cups / "etc/cupsd.conf",
               "Listen " + sock.string() +
                   "\nLogLevel info\nBrowsing Off\nDefaultShared No\nWebInterface No\n"
                   "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n");
    write_file(cups / "etc/cups-files.conf",
               "ServerRoot " + (cups / "etc").string() + "\nRequestRoot " + (cups / "spool").string() +
                   "\nTempDir " + (cups / "tmp").string() + "\nStateDir " + (cups / "state").string() +
                   "\nCacheDir " + (cups / "cache").string() + "\nAccessLog " +
                   (cups / "log/access_log").string() + "\nErrorLog " + (cups / "log/error_log").string() +
                   "\nPageLog " + (cups / "log/page_log").string() + "\nSystemGroup root\n");
    write_file(cups / "cups-pdf.conf", "Out " + (cups / "pdf").string() + "\nAnonDirName " +
                                           (cups / "pdf").string() + "\nSpool " +
                                           (cups / "pdf-spool").string() + "\nLog " +
                                           (cups / "log").string() + "\nGrp root\n");
    const std::string pdf_conf = (cups / "cups-pdf.conf").string();
    const std::string cupsd_conf = (cups / "etc/cupsd.conf").string();
    const std::string files_conf = (cups / "etc/cups-files.conf").string();
    const std::string out = (cups / "log/cupsd.out").string();
    scheduler = fork();
    ASSERT_GE(scheduler, 0);
    if (scheduler == 0) {
      // Only this scheduler and its backends see the test's cups-pdf configuration.
      if (unshare(CLONE_NEWNS) != 0) _exit(90);
      if (mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) _exit(91);
      if (mount(pdf_conf.c_str(), kPdfConfig, nullptr, MS_BIND, nullptr) != 0) _exit(92);
      int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (fd >= 0) {
        dup2(fd, 1);
        dup2(fd, 2);
      }
      execl("/usr/sbin/cupsd", "cupsd", "-f", "-c", cupsd_conf.c_str(), "-s", files_conf.c_str(),
            static_cast<char*>(nullptr));
      _exit(93);
    }
    setenv("CUPS_SERVER", sock.c_str(), 1);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (;;) {
      int status = 0;
      if (waitpid(scheduler, &status, WNOHANG) == scheduler) {
        scheduler = -1;
        const int code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        const char* why = code == 90 || code == 91 ? "no private mount namespace could be made"
                          : code == 92          ? "cups-pdf's configuration could not be replaced"
                          : code == 93          ? "cupsd could not be run"
                                                : "cupsd stopped";
        GTEST_SKIP() << "the private CUPS scheduler could not start: " << why << " (exit " << code
                     << ")\n"
                     << read_file(out) << read_file(cups / "log/error_log");
      }
      if (fs::exists(sock) && client({"lpstat", "-r"}).output.find("scheduler is running") == 0)
        return;
      if (std::chrono::steady_clock::now() > deadline) {
        GTEST_SKIP() << "the private CUPS scheduler did not answer within 20 seconds\n"
                     << read_file(out) << read_file(cups / "log/error_log");
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  }

  // Waits until the queue has no job left, then gives the text of every PDF that arrived.
  std::vector<std::string> arrived_pdfs() { return arrived_pdfs_named(); }
  // The same, with the PDFs' file names (cups-pdf names each after its job's title) in `names`.
  std::vector<std::string> arrived_pdfs_named(std::vector<std::string>* names = nullptr) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (std::chrono::steady_clock::now() < deadline) {
      Ran left = client({"lpstat", "-W", "not-completed", "-o", kQueue});
      if (left.code == 0 && rtrim(left.output).empty()) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    std::vector<std::string> texts;
    for (const auto& e : fs::directory_iterator(cups / "pdf")) {
      if (e.path().extension() != ".pdf") continue;
      const fs::path txt = cups / (e.path().stem().string() + ".txt");
      Ran conv = client({"pdftotext", "-layout", e.path().string(), txt.string()});
      EXPECT_EQ(conv.code, 0) << conv.output;
      texts.push_back(read_file(txt));
      if (names) names->push_back(e.path().filename().string());
    }
    if (texts.empty())
      ADD_FAILURE() << "no PDF arrived; the scheduler's log:\n"
                    << read_file(cups / "log/error_log");
    return texts;
  }
};


}  // namespace tillmora::testing
