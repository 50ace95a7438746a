// The real program in a real terminal (tmux, 80 x 25): the welcome screen, the main menu with its
// clock, the highlight moved by a letter, the exit confirmation and the end of the program.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

#include "files/install.h"
#include "support/station.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using tillmora::testing::eventually;

// Runs a program (argument vector, no shell) and gives its exit code and standard output.
int run(const std::vector<std::string>& args, std::string* out = nullptr) {
  int fd[2];
  if (pipe(fd) != 0) return -1;
  pid_t pid = fork();
  if (pid == 0) {
    dup2(fd[1], 1);
    close(fd[0]);
    close(fd[1]);
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  close(fd[1]);
  std::string text;
  char buf[4096];
  ssize_t n;
  while ((n = read(fd[0], buf, sizeof buf)) > 0) text.append(buf, static_cast<std::size_t>(n));
  close(fd[0]);
  int st = 0;
  waitpid(pid, &st, 0);
  if (out) *out = text;
  return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

bool on_path(const std::string& name) {
  const char* p = std::getenv("PATH");
  std::string rest = p ? p : "";
  std::size_t start = 0;
  while (start <= rest.size()) {
    std::size_t colon = rest.find(':', start);
    std::string dir = rest.substr(start, colon == std::string::npos ? std::string::npos : colon - start);
    if (!dir.empty() && access((dir + "/" + name).c_str(), X_OK) == 0) return true;
    if (colon == std::string::npos) break;
    start = colon + 1;
  }
  return false;
}

std::string bin_dir() {
  if (const char* b = std::getenv("TILLMORA_BIN")) return b;
  return tillmora::exe_dir() + "/../bin";
}

// One cell of a captured pane: its character and the colours the terminal was told.
struct Cell {
  char32_t ch = ' ';
  std::string fg, bg;
  bool reverse = false;
};
using Screen = std::vector<std::vector<Cell>>;

// Reads capture-pane -e output: UTF-8 text with SGR colour sequences.
Screen parse(const std::string& text) {
  Screen rows;
  std::vector<Cell> row;
  std::string fg = "39", bg = "49";
  bool reverse = false;
  for (std::size_t i = 0; i < text.size();) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == '\n') {
      rows.push_back(row);
      row.clear();
      ++i;
      continue;
    }
    if (c == 0x1b && i + 1 < text.size() && text[i + 1] == '[') {
      std::size_t end = text.find_first_of("ABCDEFGHJKSTfmnsu", i + 2);
      if (end == std::string::npos) break;
      if (text[end] == 'm') {
        std::vector<std::string> ps;
        std::string params = text.substr(i + 2, end - i - 2);
        std::size_t s = 0;
        for (;;) {
          std::size_t semi = params.find(';', s);
          ps.push_back(params.substr(s, semi == std::string::npos ? std::string::npos : semi - s));
          if (semi == std::string::npos) break;
          s = semi + 1;
        }
        for (std::size_t k = 0; k < ps.size(); ++k) {
          int v = ps[k].empty() ? 0 : std::stoi(ps[k]);
          if (v == 0) {
            fg = "39";
            bg = "49";
            reverse = false;
          } else if (v == 7) reverse = true;
          else if (v == 27) reverse = false;
          else if ((v >= 30 && v <= 37) || (v >= 90 && v <= 97) || v == 39) fg = ps[k];
          else if ((v >= 40 && v <= 47) || (v >= 100 && v <= 107) || v == 49) bg = ps[k];
          else if ((v == 38 || v == 48) && k + 2 < ps.size() && ps[k + 1] == "5") {
            (v == 38 ? fg : bg) = "5;" + ps[k + 2];
            k += 2;
          }
        }
      }
      i = end + 1;
      continue;
    }
    // One UTF-8 character.
    char32_t u = c;
    int more = c >= 0xf0 ? 3 : c >= 0xe0 ? 2 : c >= 0xc0 ? 1 : 0;
    if (more) u = c & (0x3f >> more);
    for (int k = 1; k <= more && i + k < text.size(); ++k) u = (u << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3f);
    row.push_back(Cell{u, fg, bg, reverse});
    i += static_cast<std::size_t>(more) + 1;
  }
  if (!row.empty()) rows.push_back(row);
  return rows;
}

// The text at a 1-based row and column (ASCII only).
std::string at(const Screen& s, int row, int col, int len) {
  std::string t;
  if (row < 1 || row > static_cast<int>(s.size())) return t;
  const auto& r = s[static_cast<std::size_t>(row - 1)];
  for (int i = 0; i < len; ++i) {
    std::size_t c = static_cast<std::size_t>(col - 1 + i);
    t += c < r.size() && r[c].ch < 128 ? static_cast<char>(r[c].ch) : (c < r.size() ? '?' : ' ');
  }
  return t;
}
const Cell& cell(const Screen& s, int row, int col) {
  static const Cell none;
  if (row < 1 || row > static_cast<int>(s.size())) return none;
  const auto& r = s[static_cast<std::size_t>(row - 1)];
  return static_cast<std::size_t>(col - 1) < r.size() ? r[static_cast<std::size_t>(col - 1)] : none;
}
// Shown in other colours than the blank cell of the menu box at row 7, column 20.
bool highlighted(const Screen& s, int row, int col) {
  const Cell& c = cell(s, row, col);
  const Cell& plain = cell(s, 7, 20);
  return c.bg != plain.bg || c.reverse != plain.reverse;
}

std::string mmddyy(std::time_t t) {
  char b[16];
  std::strftime(b, sizeof b, "%m/%d/%y", std::localtime(&t));
  return b;
}

class shellTerminal : public ::testing::Test {
 protected:
  tillmora::testing::TempDir dir;
  std::string socket = "tillmora-test-" + std::to_string(getpid());

  void SetUp() override {
    if (!on_path("tmux")) GTEST_SKIP() << "tmux is not installed: the real-terminal test is skipped";
  }
  void TearDown() override {
    if (started_) run({"tmux", "-L", socket, "kill-server"});
  }
  int tmux(std::vector<std::string> args, std::string* out = nullptr) {
    args.insert(args.begin(), {"tmux", "-L", socket, "-f", "/dev/null"});
    return run(args, out);
  }
  Screen capture() {
    std::string out;
    tmux({"capture-pane", "-p", "-e", "-t", "shop"}, &out);
    return parse(out);
  }
  bool wait_for(const std::function<bool(const Screen&)>& cond, Screen& seen) {
    return eventually([&] {
      seen = capture();
      return cond(seen);
    }, 10000);
  }
  std::string pane(const std::string& format) {
    std::string out;
    tmux({"display-message", "-p", "-t", "shop", format}, &out);
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    return out;
  }
  // The pane's process ended: its terminal is closed and the process is gone (or a zombie that
  // tmux has not reaped yet, which it sometimes leaves for long under load); its exit status,
  // once tmux has it, is `status`.
  void expect_ended(const std::string& pid, const std::string& status) {
    ASSERT_TRUE(eventually([&] { return pane("#{pane_dead}") == "1"; }, 10000)) << "the program ended";
    if (eventually([&] { return !pane("#{pane_dead_status}").empty(); }, 3000)) {
      EXPECT_EQ(pane("#{pane_dead_status}"), status);
      return;
    }
    std::ifstream st("/proc/" + pid + "/status");
    std::string line;
    while (std::getline(st, line))
      if (line.starts_with("State:")) {
        EXPECT_NE(line.find('Z'), std::string::npos) << line;
      }
  }
  bool started_ = false;
};

TEST_F(shellTerminal, TheProgramStartsShowsTheMenuAndEndsAfterTheConfirmation) {
  const std::string bin = bin_dir();
  ASSERT_TRUE(fs::exists(bin + "/tillmora")) << bin;
  const std::string data = dir.path() + "/shop";
  ASSERT_EQ(run({bin + "/tillmora-setup", data}), 0);

  ASSERT_EQ(tmux({"new-session", "-d", "-x", "80", "-y", "25", "-s", "shop", "-c", data, bin + "/tillmora"}), 0);
  started_ = true;
  // The program waits at its welcome screen, so keeping the pane after the end is set in time.
  tmux({"set-option", "-t", "shop", "remain-on-exit", "on"});
  Screen s;
  ASSERT_TRUE(wait_for([](const Screen& x) { return at(x, 3, 40, 19) == "W E L C O M E   T O"; }, s))
      << at(s, 3, 1, 80);
  EXPECT_EQ(at(s, 5, 32, 22), "T H E  T I L L M O R A");
  EXPECT_EQ(at(s, 6, 44, 12), "Version 1.41");
  EXPECT_EQ(at(s, 25, 28, 27), "Press  >Enter<  to Continue");

  tmux({"send-keys", "-t", "shop", "Enter"});
  ASSERT_TRUE(wait_for([](const Screen& x) { return at(x, 2, 22, 15) == "T I L L M O R A"; }, s)) << at(s, 2, 1, 80);
  const std::time_t now = std::time(nullptr);
  const std::string date = at(s, 2, 6, 8);
  EXPECT_TRUE(date == mmddyy(now) || date == mmddyy(now - 120)) << date;
  const std::string time = at(s, 2, 69, 7);
  std::smatch m;
  ASSERT_TRUE(std::regex_match(time, m, std::regex("(\\d\\d):(\\d\\d)(AM|PM)"))) << time;
  std::tm lt = *std::localtime(&now);
  const int shown = (std::stoi(m[1]) % 12 + (m[3] == "PM" ? 12 : 0)) * 60 + std::stoi(m[2]);
  const int real = lt.tm_hour * 60 + lt.tm_min;
  const int apart = (real - shown + 24 * 60) % (24 * 60);  // minutes, round midnight
  EXPECT_TRUE(apart <= 2 || apart >= 24 * 60 - 2) << time;
  EXPECT_EQ(at(s, 7, 5, 15), "C-Company Setup");
  EXPECT_EQ(at(s, 8, 5, 13), "S-Salespeople");
  EXPECT_TRUE(highlighted(s, 7, 7)) << "the first item starts highlighted";
  EXPECT_FALSE(highlighted(s, 8, 7));

  tmux({"send-keys", "-t", "shop", "-l", "s"});
  EXPECT_TRUE(wait_for([](const Screen& x) { return highlighted(x, 8, 7) && !highlighted(x, 7, 7); }, s))
      << "the letter S moves the highlight to Salespeople";
  EXPECT_TRUE(highlighted(s, 8, 17)) << "over the whole item";

  tmux({"send-keys", "-t", "shop", "Escape"});
  ASSERT_TRUE(wait_for([](const Screen& x) { return at(x, 15, 22, 39) == "Caution ! You are about to exit program"; }, s));
  EXPECT_EQ(at(s, 16, 22, 40), "Do You Really Want To Quit?  Enter Y/N N");
  EXPECT_EQ(pane("#{pane_dead}"), "0");
  const std::string pid = pane("#{pane_pid}");

  tmux({"send-keys", "-t", "shop", "-l", "y"});
  ASSERT_TRUE(wait_for([](const Screen& x) { return at(x, 16, 61, 1) == "Y"; }, s));
  tmux({"send-keys", "-t", "shop", "Enter"});
  expect_ended(pid, "0");
}

TEST_F(shellTerminal, BackupRestoreGivesTheTerminalBackAndStartsTheBackupProgram) {
  const std::string bin = bin_dir();
  const std::string data = dir.path() + "/shop", fake = dir.path() + "/fake";
  ASSERT_EQ(run({bin + "/tillmora-setup", data}), 0);
  fs::create_directory(fake);
  {
    std::ofstream f(fake + "/ZEZUZUZI");
    f << "#!/bin/sh\necho $$ > backup-pid\nstty -a > terminal-modes\necho BACKUP RUNNING\nexit 7\n";
  }
  fs::permissions(fake + "/ZEZUZUZI", fs::perms::owner_all);
  // The backup program is found on PATH (nothing of that name is beside the program).
  ASSERT_EQ(tmux({"new-session", "-d", "-x", "80", "-y", "25", "-s", "shop", "-c", data,
                  "env PATH=" + fake + ":/usr/bin:/bin " + bin + "/tillmora"}),
            0);
  started_ = true;
  tmux({"set-option", "-t", "shop", "remain-on-exit", "on"});
  Screen s;
  ASSERT_TRUE(wait_for([](const Screen& x) { return at(x, 3, 40, 19) == "W E L C O M E   T O"; }, s));
  tmux({"send-keys", "-t", "shop", "Enter"});
  ASSERT_TRUE(wait_for([](const Screen& x) { return at(x, 21, 4, 16) == "B-Backup/Restore"; }, s));
  tmux({"send-keys", "-t", "shop", "-l", "b"});
  ASSERT_TRUE(wait_for([](const Screen& x) { return highlighted(x, 21, 6); }, s));
  const std::string pid = pane("#{pane_pid}");
  tmux({"send-keys", "-t", "shop", "Enter"});
  expect_ended(pid, "7");
  std::ifstream pid_file(data + "/backup-pid");
  std::string backup_pid;
  pid_file >> backup_pid;
  EXPECT_EQ(backup_pid, pid) << "the backup program runs in the process that was tillmora";
  std::ifstream in(data + "/terminal-modes");
  std::string modes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(modes.find(" icanon"), std::string::npos) << "the terminal is back in its normal modes: " << modes;
  EXPECT_EQ(modes.find("-icanon"), std::string::npos) << modes;
  EXPECT_EQ(modes.find("-echo "), std::string::npos) << modes;
}

}  // namespace
