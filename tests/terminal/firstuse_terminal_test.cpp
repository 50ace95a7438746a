// A new shop's first day on the terminals it has: without UTF-8 (LANG=C, vt220) the boxes come in
// the terminal's own line-drawing set and never as UTF-8 bytes (the raw output of the program on
// a pseudo-terminal); on a monochrome vt100 in tmux the highlight bar still stands out; in a real
// xterm under Xvfb Alt+letter and Ctrl + keypad Enter arrive as the keys they are.
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "screen/keys.h"
#include "terminal_driver.h"

namespace {

using namespace tillmora::testing;
namespace fs = std::filesystem;

// What the terminal is told when a program asks xterm for Esc-prefixed meta keys, and back.
constexpr const char* kMetaEscapeOn = "\x1b[?1036s\x1b[?1036h";
constexpr const char* kMetaEscapeBack = "\x1b[?1036r";

// The program on a pseudo-terminal of 80 x 25: every byte it writes is kept, as `script` would.
class PtyRun {
 public:
  PtyRun(const std::string& program, const std::string& dir, const std::vector<std::string>& env) {
    winsize ws{};
    ws.ws_row = 25;
    ws.ws_col = 80;
    pid_ = forkpty(&master_, nullptr, nullptr, &ws);
    if (pid_ == 0) {
      if (chdir(dir.c_str()) != 0) _exit(126);
      for (const char* v : {"LC_ALL", "LC_CTYPE", "LANG", "TMUX"}) unsetenv(v);
      for (const std::string& e : env) putenv(const_cast<char*>(e.c_str()));
      execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
  }
  ~PtyRun() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (master_ >= 0) close(master_);
  }
  bool started() const { return pid_ > 0; }
  // Reads until `text` has been written (true), the program ends or time runs out (false).
  bool wait_for(const std::string& text, int millis = kPatience) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(millis);
    while (out.find(text) == std::string::npos) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0 || !read_some(static_cast<int>(left.count()))) return false;
    }
    return true;
  }
  void send(const std::string& bytes) {
    if (write(master_, bytes.data(), bytes.size()) < 0) ADD_FAILURE() << "cannot write to the terminal";
  }
  // Reads to the end of the program; its exit status, -1 when it did not end in time.
  int finish(int millis = kPatience) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(millis);
    while (std::chrono::steady_clock::now() < deadline && read_some(200)) {
    }
    int st = 0;
    while (std::chrono::steady_clock::now() < deadline) {
      if (waitpid(pid_, &st, WNOHANG) == pid_) {
        pid_ = -1;
        return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
      }
      read_some(50);
    }
    return -1;
  }
  std::string out;

 private:
  // False when the terminal is closed (the program ended).
  bool read_some(int millis) {
    pollfd p{master_, POLLIN, 0};
    if (poll(&p, 1, millis) <= 0) return true;
    char buf[4096];
    const ssize_t n = read(master_, buf, sizeof buf);
    if (n <= 0) return false;
    out.append(buf, static_cast<std::size_t>(n));
    return true;
  }
  int master_ = -1;
  pid_t pid_ = -1;
};

struct LocaleCase {
  const char* term;
  const char* lang;
  bool utf8;  // the boxes may come as UTF-8
};

class terminalNoUtf8 : public ShopTerminalTest, public ::testing::WithParamInterface<LocaleCase> {};

// The welcome screen, the main menu and the exit, captured byte by byte.
TEST_P(terminalNoUtf8, BoxesComeFromTheLineDrawingSetWhereThereIsNoUtf8) {
  const LocaleCase& c = GetParam();
  PtyRun run(bin + "/tillmora", data, {std::string("TERM=") + c.term, std::string("LANG=") + c.lang});
  ASSERT_TRUE(run.started());
  ASSERT_TRUE(run.wait_for("to Continue")) << "no welcome screen:\n" << run.out;
  run.send("\r");
  ASSERT_TRUE(run.wait_for("Company Setup")) << "no main menu";
  run.send("\x1b");
  ASSERT_TRUE(run.wait_for("Caution")) << "no exit question";
  run.send("y");
  std::this_thread::sleep_for(std::chrono::milliseconds(300));  // not Esc + y, which is Alt+Y
  run.send("\r");
  EXPECT_EQ(run.finish(), 0);
  std::size_t high = 0;
  std::string where;  // the first high byte with what comes before it
  for (std::size_t i = 0; i < run.out.size(); ++i)
    if (static_cast<unsigned char>(run.out[i]) >= 0x80 && high++ == 0)
      where = run.out.substr(i > 20 ? i - 20 : 0, 30);
  // The alternate character set is switched on (smacs: ESC ( 0, or SO on a vt100).
  const bool line_set = run.out.find("\x1b(0") != std::string::npos || run.out.find('\x0e') != std::string::npos;
  if (c.utf8) {
    EXPECT_NE(run.out.find("\xE2\x95\x90"), std::string::npos) << "double lines as UTF-8";
  } else {
    EXPECT_EQ(high, 0u) << c.term << ", LANG=" << c.lang << ": bytes of 0x80 and above reach a terminal "
                        << "without UTF-8, first in: " << ::testing::PrintToString(where);
    EXPECT_TRUE(line_set) << c.term << ": the boxes are drawn with the terminal's line-drawing set";
  }
  // An xterm is asked for Esc-prefixed Alt keys and given its setting back at the end.
  const bool xterm = std::string(c.term).starts_with("xterm");
  const auto on = run.out.find(kMetaEscapeOn), back = run.out.rfind(kMetaEscapeBack);
  EXPECT_EQ(on != std::string::npos, xterm);
  EXPECT_EQ(back != std::string::npos, xterm);
  if (xterm && on != std::string::npos) EXPECT_GT(back, on);
}

INSTANTIATE_TEST_SUITE_P(Terminals, terminalNoUtf8,
                         ::testing::Values(LocaleCase{"xterm", "C", false}, LocaleCase{"vt220", "C.UTF-8", false},
                                           LocaleCase{"vt100", "C", false},
                                           LocaleCase{"xterm-256color", "C.UTF-8", true}));

class terminalMonochrome : public ShopTerminalTest {};

// A vt100 has no colours: the main menu's highlight bar is the only reverse text of the menu.
TEST_F(terminalMonochrome, TheHighlightBarStandsOut) {
  ASSERT_EQ(tmux({"start-server", ";", "set-option", "-gw", "remain-on-exit", "on", ";", "new-session", "-d", "-x",
                  "80", "-y", "25", "-s", "shop", "-c", data, "env", "TERM=vt100", "LANG=C.UTF-8",
                  bin + "/tillmora"}),
            0);
  started_ = true;
  ASSERT_TRUE(see_at(3, 40, "W E L C O M E   T O"));
  keys({"Enter"});
  ASSERT_TRUE(see("the main menu", main_menu_shown));
  const auto count_reverse = [](const Screen& s, int row) {
    int n = 0;
    for (int c = 1; c <= 80; ++c) n += cell(s, row, c).reverse ? 1 : 0;
    return n;
  };
  Screen s;
  ASSERT_TRUE(wait_for([&](const Screen& x) { return count_reverse(x, 7) > 0; }, s)) << dump(s);
  // The bar: the highlighted item and nothing else on its rows of the menu.
  EXPECT_TRUE(cell(s, 7, 7).reverse) << "the highlighted item is in reverse:\n" << dump(s);
  EXPECT_LT(count_reverse(s, 7), 30) << "only the bar, not the whole row";
  for (int row : {8, 9, 10}) EXPECT_EQ(count_reverse(s, row), 0) << "row " << row << " shows plain\n" << dump(s);
  keys({"Down"});
  ASSERT_TRUE(wait_for([&](const Screen& x) { return count_reverse(x, 8) > 0; }, s)) << "the bar moves:\n" << dump(s);
  EXPECT_EQ(count_reverse(s, 7), 0);
  EXPECT_FALSE(cell(s, 12, 40).reverse) << "the menu's background is plain";
}

// ---- a real xterm ----

// Runs a program (argument vector) in the background with DISPLAY set; its pid.
pid_t spawn(const std::vector<std::string>& args, const std::string& display) {
  const pid_t pid = fork();
  if (pid == 0) {
    setenv("DISPLAY", display.c_str(), 1);
    int null = open("/dev/null", O_RDWR);
    if (null >= 0) {
      dup2(null, 0);
      dup2(null, 1);
      dup2(null, 2);
    }
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  return pid;
}

void end(pid_t& pid) {
  if (pid <= 0) return;
  kill(pid, SIGTERM);
  if (!eventually([&] { return waitpid(pid, nullptr, WNOHANG) == pid; }, 3000)) {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
  }
  pid = -1;
}

class terminalXterm : public ::testing::Test {
 protected:
  tillmora::testing::TempDir dir;
  pid_t xvfb = -1, xterm = -1;
  std::string display;

  void SetUp() override {
    for (const char* p : {"Xvfb", "xterm", "xdotool"})
      if (!on_path(p))
        GTEST_SKIP() << p << " is not installed (scripts/ensure-packages test installs xvfb, xterm and xdotool)";
    // A display of the test's own, free on this machine.
    for (int n = 40 + getpid() % 300; n < 1000 && xvfb < 0; n += 7) {
      if (fs::exists("/tmp/.X11-unix/X" + std::to_string(n)) || fs::exists("/tmp/.X" + std::to_string(n) + "-lock"))
        continue;
      display = ":" + std::to_string(n);
      xvfb = spawn({"Xvfb", display, "-screen", "0", "1024x768x24", "-nolisten", "tcp"}, display);
      const std::string sock = "/tmp/.X11-unix/X" + std::to_string(n);
      if (!eventually([&] { return fs::exists(sock); }, 10000)) end(xvfb);
    }
    if (xvfb < 0) GTEST_SKIP() << "Xvfb could not start a display";
  }
  void TearDown() override {
    end(xterm);
    end(xvfb);
  }
  std::vector<std::string> recorded() {
    std::ifstream in(dir.path() + "/keys.txt");
    std::vector<std::string> lines;
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    return lines;
  }
};

TEST_F(terminalXterm, AltLettersAndCtrlKeypadEnterArriveAsTheirKeys) {
  const std::string recorder = bin_dir() + "/../tests/tm-key-recorder";
  ASSERT_TRUE(fs::exists(recorder)) << recorder;
  // An xterm as it comes: its meta key sends 8-bit characters until the program asks otherwise.
  xterm = spawn({"xterm", "-geometry", "80x25", "-xrm", "XTerm*metaSendsEscape: false", "-xrm",
                 "XTerm*eightBitInput: true", "-e", recorder, dir.path() + "/keys.txt"},
                display);
  ASSERT_TRUE(eventually([&] { return !recorded().empty(); }, 15000)) << "the recorder did not start in the xterm";
  std::string window;
  ASSERT_TRUE(eventually([&] {
    std::string out;
    run({"env", "DISPLAY=" + display, "xdotool", "search", "--pid", std::to_string(xterm)}, &out, true);
    window = out.substr(0, out.find('\n'));
    return !window.empty();
  }, 10000));
  run({"env", "DISPLAY=" + display, "xdotool", "windowfocus", "--sync", window}, nullptr, true);
  // Real key events of the X server, one after the other.
  ASSERT_EQ(run({"env", "DISPLAY=" + display, "xdotool", "key", "--delay", "80", "alt+p", "ctrl+KP_Enter",
                 "KP_Enter", "alt+x", "F10", "F9", "ctrl+Return"}),
            0);
  const std::vector<std::string> want = {"ready",
                                         std::to_string(tillmora::ALT_P),
                                         std::to_string(tillmora::CTRL_ENTER),
                                         std::to_string(tillmora::ENTER),
                                         std::to_string(tillmora::ALT_X),
                                         std::to_string(tillmora::CTRL_ENTER),
                                         std::to_string(tillmora::CTRL_ESC)};
  ASSERT_TRUE(eventually([&] { return recorded().size() >= want.size(); }, 10000));
  std::vector<std::string> got = recorded();
  got.resize(want.size());
  EXPECT_EQ(got, want) << "Alt+P, Ctrl+keypad Enter, keypad Enter, Alt+X, F10, F9";
  run({"env", "DISPLAY=" + display, "xdotool", "key", "F8"});
  EXPECT_TRUE(eventually([&] { return waitpid(xterm, nullptr, WNOHANG) == xterm; }, 10000)) << "F8 ends it";
  xterm = -1;
}

}  // namespace
