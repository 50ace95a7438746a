// The real programs in a real terminal, for tests: tmux runs tillmora in a detached 80 x 25
// session, the test sends key names and typed text and reads the pane back with its colours,
// and the sqlite3 tool reads the data files afterwards.
#pragma once
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "files/install.h"
#include "support/station.h"
#include "support/temp_dir.h"

namespace tillmora::testing {

// How long a screen may take to appear on a loaded machine.
constexpr int kPatience = 30000;

// Runs a program (argument vector, no shell) and gives its exit code and standard output; `quiet`
// drops what it says on standard error.
inline int run(const std::vector<std::string>& args, std::string* out = nullptr, bool quiet = false) {
  int fd[2];
  if (pipe(fd) != 0) return -1;
  pid_t pid = fork();
  if (pid == 0) {
    dup2(fd[1], 1);
    if (quiet) {
      int null = open("/dev/null", O_WRONLY);
      if (null >= 0) dup2(null, 2);
    }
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

inline bool on_path(const std::string& name) {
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

// Where the built programs are: TILLMORA_BIN, or build/bin beside the test program.
inline std::string bin_dir() {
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
inline Screen parse(const std::string& text) {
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
    // Character set choices (a terminal's line-drawing set) take no cell.
    if (c == 0x1b && i + 2 < text.size() && (text[i + 1] == '(' || text[i + 1] == ')')) {
      i += 3;
      continue;
    }
    if (c == 0x0e || c == 0x0f) {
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
inline std::string at(const Screen& s, int row, int col, int len) {
  std::string t;
  if (row < 1 || row > static_cast<int>(s.size())) return t;
  const auto& r = s[static_cast<std::size_t>(row - 1)];
  for (int i = 0; i < len; ++i) {
    std::size_t c = static_cast<std::size_t>(col - 1 + i);
    t += c < r.size() && r[c].ch < 128 ? static_cast<char>(r[c].ch) : (c < r.size() ? '?' : ' ');
  }
  return t;
}
inline const Cell& cell(const Screen& s, int row, int col) {
  static const Cell none;
  if (row < 1 || row > static_cast<int>(s.size())) return none;
  const auto& r = s[static_cast<std::size_t>(row - 1)];
  return static_cast<std::size_t>(col - 1) < r.size() ? r[static_cast<std::size_t>(col - 1)] : none;
}
// True when `text` stands anywhere on the screen (ASCII).
inline bool shows(const Screen& s, std::string_view text) {
  for (int r = 1; r <= static_cast<int>(s.size()); ++r)
    if (at(s, r, 1, 80).find(text) != std::string::npos) return true;
  return false;
}
// The screen as UTF-8 text with row numbers, for failure messages.
inline std::string dump(const Screen& s) {
  std::string out;
  for (std::size_t r = 0; r < s.size(); ++r) {
    out += (r < 9 ? " " : "") + std::to_string(r + 1) + "|";
    for (const Cell& c : s[r]) {
      char32_t u = c.ch;
      if (u < 0x80) {
        out += static_cast<char>(u);
      } else if (u < 0x800) {
        out += static_cast<char>(0xc0 | (u >> 6));
        out += static_cast<char>(0x80 | (u & 0x3f));
      } else {
        out += static_cast<char>(0xe0 | (u >> 12));
        out += static_cast<char>(0x80 | ((u >> 6) & 0x3f));
        out += static_cast<char>(0x80 | (u & 0x3f));
      }
    }
    out += "\n";
  }
  return out;
}

// The main menu: shown in other colours than the blank cell of the menu box at row 7, column 20.
inline bool highlighted(const Screen& s, int row, int col) {
  const Cell& c = cell(s, row, col);
  const Cell& plain = cell(s, 7, 20);
  return c.bg != plain.bg || c.reverse != plain.reverse;
}
// The main menu's highlighted item: the row and column where its highlight starts, {0, 0} for none.
inline std::pair<int, int> menu_highlight(const Screen& s) {
  for (int r = 4; r <= 23; ++r)
    for (int c = 1; c <= 80; ++c)
      if (highlighted(s, r, c)) return {r, c};
  return {0, 0};
}
inline bool main_menu_shown(const Screen& s) {
  return at(s, 2, 22, 15) == "T I L L M O R A" && at(s, 7, 5, 15) == "C-Company Setup";
}

// A tmux server of the test's own (its own socket), one session "shop", and a fresh directory.
class TerminalTest : public ::testing::Test {
 protected:
  tillmora::testing::TempDir dir;
  std::string socket = "tillmora-test-" + std::to_string(getpid());

  void SetUp() override {
    if (!on_path("tmux")) GTEST_SKIP() << "tmux is not installed: the real-terminal test is skipped";
  }
  // The server goes with its sessions; the program is waited for, so that it has let go of the
  // directory before the directory is removed.
  void TearDown() override {
    if (!started_) return;
    std::string where;
    tmux({"display-message", "-p", "-t", "shop", "#{pane_pid} #{socket_path}"}, &where, true);
    run({"tmux", "-L", socket, "kill-server"}, nullptr, true);
    const pid_t p = static_cast<pid_t>(std::atol(where.c_str()));
    if (p > 0) eventually([&] { return process_gone(p); }, 5000);
    // tmux leaves the socket file of a killed server behind.
    const std::size_t sp = where.find(' ');
    if (sp != std::string::npos) {
      std::string path = where.substr(sp + 1);
      while (!path.empty() && path.back() == '\n') path.pop_back();
      if (std::filesystem::path(path).filename() == socket) ::unlink(path.c_str());
    }
  }
  // Ended: no such process, or a zombie that nobody has reaped yet.
  static bool process_gone(pid_t p) {
    std::ifstream st("/proc/" + std::to_string(p) + "/stat");
    std::string stat;
    if (!std::getline(st, stat)) return true;
    const std::size_t paren = stat.rfind(')');
    return paren == std::string::npos || stat.compare(paren + 1, 2, " Z") == 0;
  }
  int tmux(std::vector<std::string> args, std::string* out = nullptr, bool quiet = false) {
    args.insert(args.begin(), {"tmux", "-L", socket, "-f", "/dev/null"});
    return run(args, out, quiet);
  }
  Screen capture() {
    std::string out;
    tmux({"capture-pane", "-p", "-e", "-t", "shop"}, &out);
    return parse(out);
  }
  bool wait_for(const std::function<bool(const Screen&)>& cond, Screen& seen, int millis = kPatience) {
    return eventually([&] {
      seen = capture();
      return cond(seen);
    }, millis);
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
    ASSERT_TRUE(eventually([&] { return pane("#{pane_dead}") == "1"; }, kPatience)) << "the program ended";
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

  // ---- keys ----

  // Key names as tmux knows them (Enter, Escape, F4, Down, NPage, IC, C-j, ...), in this order.
  void keys(std::initializer_list<std::string> names) {
    std::vector<std::string> args = {"send-keys", "-t", "shop"};
    args.insert(args.end(), names.begin(), names.end());
    tmux(args);
  }
  // Text typed as it stands (no key names).
  void type(const std::string& text) { tmux({"send-keys", "-t", "shop", "-l", text}); }
  // A field typed and completed with Enter.
  void field(const std::string& text) {
    if (!text.empty()) type(text);
    keys({"Enter"});
  }

  // ---- waiting for the screen ----

  // Waits until `cond` holds; the failure names `what` and shows the last screen.
  ::testing::AssertionResult see(const std::string& what, const std::function<bool(const Screen&)>& cond,
                                 int millis = kPatience) {
    Screen s;
    if (wait_for(cond, s, millis)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "waited in vain for " << what << "; the screen:\n" << dump(s);
  }
  // Waits for `text` at a 1-based row and column.
  ::testing::AssertionResult see_at(int row, int col, const std::string& text, int millis = kPatience) {
    return see("\"" + text + "\" at row " + std::to_string(row) + ", column " + std::to_string(col),
               [&](const Screen& s) { return at(s, row, col, static_cast<int>(text.size())) == text; }, millis);
  }
  // Waits for `text` anywhere on the screen.
  ::testing::AssertionResult see_text(const std::string& text, int millis = kPatience) {
    return see("\"" + text + "\"", [&](const Screen& s) { return shows(s, text); }, millis);
  }
  // The cursor's 1-based row and column.
  std::pair<int, int> cursor() {
    const std::string xy = pane("#{cursor_y} #{cursor_x}");
    const std::size_t sp = xy.find(' ');
    if (sp == std::string::npos) return {0, 0};
    return {std::atoi(xy.c_str()) + 1, std::atoi(xy.c_str() + sp + 1) + 1};
  }
  ::testing::AssertionResult cursor_at(int row, int col, int millis = kPatience) {
    if (eventually([&] { return cursor() == std::make_pair(row, col); }, millis)) return ::testing::AssertionSuccess();
    const auto [r, c] = cursor();
    return ::testing::AssertionFailure() << "the cursor stays at row " << r << ", column " << c << ", not at row "
                                         << row << ", column " << col << "; the screen:\n"
                                         << dump(capture());
  }
};

// The store program on a data directory of its own, and the sqlite3 tool for its data files.
class ShopTerminalTest : public TerminalTest {
 protected:
  std::string bin = bin_dir();
  std::string data = dir.path() + "/shop";

  void SetUp() override {
    TerminalTest::SetUp();
    if (IsSkipped()) return;
    if (!on_path("sqlite3")) GTEST_SKIP() << "sqlite3 is not installed: the data files cannot be read back";
    ASSERT_TRUE(std::filesystem::exists(bin + "/tillmora")) << bin;
    std::string out;
    ASSERT_EQ(run({bin + "/tillmora-setup", data}, &out), 0) << out;
  }

  // Starts tillmora in the data directory and goes past the welcome screen to the main menu.
  ::testing::AssertionResult start() {
    if (started_) {  // the pane of the last run is kept after its end: a new server
      tmux({"kill-server"});
      eventually([&] { return tmux({"has-session", "-t", "shop"}, nullptr, true) != 0; }, kPatience);
    }
    bool made = false;
    for (int attempt = 0; attempt < 5 && !made; ++attempt) {
      if (attempt > 0) std::this_thread::sleep_for(std::chrono::milliseconds(200));  // a server still going
      made = tmux({"new-session", "-d", "-x", "80", "-y", "25", "-s", "shop", "-c", data, bin + "/tillmora"}) == 0;
    }
    if (!made) return ::testing::AssertionFailure() << "tmux did not start the program";
    started_ = true;
    // The program waits at its welcome screen, so keeping the pane after the end is set in time.
    tmux({"set-option", "-t", "shop", "remain-on-exit", "on"});
    if (auto r = see_at(3, 40, "W E L C O M E   T O"); !r) return r;
    keys({"Enter"});
    return see("the main menu", main_menu_shown);
  }
  // On the main menu: moves the highlight with the letter of the item at `row`, `col` (the start
  // of its text) until that item is highlighted, and activates it with Enter.
  ::testing::AssertionResult choose(int row, int col) {
    Screen s;
    if (!wait_for(main_menu_shown, s)) return ::testing::AssertionFailure() << "no main menu:\n" << dump(s);
    const std::string letter = at(s, row, col, 1);
    for (int press = 0; press < 12; ++press) {
      const auto now = menu_highlight(s);
      if (now == std::make_pair(row, col)) {
        keys({"Enter"});
        return ::testing::AssertionSuccess();
      }
      type(letter);
      wait_for([&](const Screen& x) { return menu_highlight(x) != now; }, s);
    }
    return ::testing::AssertionFailure() << "the letter " << letter << " never reached the item at row " << row
                                         << ", column " << col << ":\n"
                                         << dump(s);
  }
  // The data files that the program makes at its first start, for rows written by sqlite3.
  ::testing::AssertionResult first_run() {
    if (auto r = start(); !r) return r;
    return quit();
  }
  // Invoice on the main menu, in the order of the invoice number.
  ::testing::AssertionResult invoices_by_number() {
    if (auto r = choose(12, 43); !r) return r;
    if (auto r = see_at(12, 17, "Choose Number or Code :"); !r) return r;
    keys({"Enter"});  // on "Number", the first choice
    return ::testing::AssertionSuccess();
  }
  // Leaves the program from the main menu: Esc, "y" and Enter on the exit confirmation.
  ::testing::AssertionResult quit() {
    if (auto r = see("the main menu", main_menu_shown); !r) return r;
    keys({"Escape"});
    // The answer only once the confirmation shows: Esc and a letter at once would be Alt+letter.
    if (auto r = see_at(15, 22, "Caution ! You are about to exit program"); !r) return r;
    type("y");
    if (auto r = see_at(16, 61, "Y"); !r) return r;
    keys({"Enter"});
    if (!eventually([&] { return pane("#{pane_dead}") == "1"; }, kPatience))
      return ::testing::AssertionFailure() << "the program did not end:\n" << dump(capture());
    if (eventually([&] { return !pane("#{pane_dead_status}").empty(); }, 3000) && pane("#{pane_dead_status}") != "0")
      return ::testing::AssertionFailure() << "the program ended with status " << pane("#{pane_dead_status}");
    return ::testing::AssertionSuccess();
  }
  // The answer of the sqlite3 tool to `sql` on the data file `file`: one line a row, columns
  // separated by '|', without the last line end.
  std::string sqlite(const std::string& file, const std::string& sql) {
    std::string out;
    const int rc = run({"sqlite3", "-batch", data + "/" + file, sql}, &out);
    while (!out.empty() && out.back() == '\n') out.pop_back();
    return rc == 0 ? out : "sqlite3 failed (" + std::to_string(rc) + "): " + out;
  }
  // Rows written into the data files by another program than tillmora (its start-up will see
  // them and rebuild the keys); the files must exist, so tillmora has run once before.
  ::testing::AssertionResult insert(const std::string& file, const std::string& sql) {
    std::string out;
    const int rc = run({"sqlite3", "-batch", data + "/" + file, sql}, &out);
    if (rc == 0) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "sqlite3 " << file << " \"" << sql << "\" ended with " << rc << ": " << out;
  }
  // The files named DEVICE.PRN (in any case) anywhere under the data directory.
  std::vector<std::string> report_files() {
    std::vector<std::string> found;
    std::error_code ec;
    for (auto it = std::filesystem::recursive_directory_iterator(
             data, std::filesystem::directory_options::skip_permission_denied, ec);
         it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
      if (ec) break;
      std::string name = it->path().filename().string();
      std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::toupper(c); });
      if (name == "DEVICE.PRN") found.push_back(it->path().string());
    }
    return found;
  }
};

}  // namespace tillmora::testing
