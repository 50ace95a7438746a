// The real terminal through ncursesw: cells out as UTF-8 with colour pairs, bytes in through
// our own decoder (ncurses does not know modifyOtherKeys or the CSI-u form).
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <stdexcept>
#include <string>

#include "files/settings.h"
#include "screen/internal.h"
#include "screen/key_decoder.h"
#include "screen/screen.h"

// curses last: its macros must not meet the layer's headers.
#include <curses.h>

namespace tillmora::screen {
namespace {

// Over a remote link the bytes of one key can arrive tens of milliseconds apart.
constexpr int kDefaultEscDelayMs = 100;
constexpr char kKeyReportsOn[] = "\033[>4;2m\033[>1u";
constexpr char kKeyReportsOff[] = "\033[>4;0m\033[<u";
// xterm's metaSendsEscape: Alt+letter as Esc and the letter instead of an 8-bit character (which
// arrives as a letter like "ð" for Alt+P). Its state is saved first and put back at the end.
constexpr char kMetaEscapeOn[] = "\033[?1036s\033[?1036h";
constexpr char kMetaEscapeBack[] = "\033[?1036r";

volatile std::sig_atomic_t g_winch = 0;
// For the fatal-signal handler: what must be undone even when the program is killed.
int g_tty_out = -1, g_tty_in = -1;
bool g_have_termios = false;
struct termios g_saved_termios;
// The window-size request that puts back the size the terminal had before we asked for 80 x 25.
char g_size_back[32];
std::size_t g_size_back_len = 0;

void on_winch(int) { g_winch = 1; }
void on_sigint(int) { note_break_signal(); }

bool g_meta_escape = false;
// Where the character type has no UTF-8 (LANG=C): boxes in the terminal's own line-drawing set.
bool g_locale_utf8 = true;

void on_fatal(int sig) {
  if (g_tty_out >= 0) {
    ssize_t n = write(g_tty_out, kKeyReportsOff, sizeof kKeyReportsOff - 1);
    if (g_meta_escape) n = write(g_tty_out, kMetaEscapeBack, sizeof kMetaEscapeBack - 1);
    if (g_size_back_len) n = write(g_tty_out, g_size_back, g_size_back_len);
    n = write(g_tty_out, "\033[0m\033[?25h\r\n", 12);
    (void)n;
  }
  if (g_have_termios && g_tty_in >= 0) tcsetattr(g_tty_in, TCSANOW, &g_saved_termios);
  signal(sig, SIG_DFL);
  raise(sig);
}

// DOS colour numbers to curses': blue and red, cyan and yellow (brown) change places.
constexpr std::array<short, 8> kColourMap = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN, COLOR_CYAN,
                                             COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

// A code page 437 character on a terminal without UTF-8: the line-drawing character of the
// terminal's alternate set (double lines drawn single), else the nearest ASCII character.
chtype line_drawing(unsigned char ch) {
  if (ch >= 0x20 && ch < 0x7f) return ch;
  switch (ch) {
    case 0xB3: case 0xBA: return ACS_VLINE;
    case 0xC4: case 0xCD: return ACS_HLINE;
    case 0xDA: case 0xC9: case 0xD5: case 0xD6: return ACS_ULCORNER;
    case 0xBF: case 0xBB: case 0xB7: case 0xB8: return ACS_URCORNER;
    case 0xC0: case 0xC8: case 0xD3: case 0xD4: return ACS_LLCORNER;
    case 0xD9: case 0xBC: case 0xBD: case 0xBE: return ACS_LRCORNER;
    case 0xC3: case 0xCC: case 0xC6: case 0xC7: return ACS_LTEE;
    case 0xB4: case 0xB9: case 0xB5: case 0xB6: return ACS_RTEE;
    case 0xC2: case 0xCB: case 0xD1: case 0xD2: return ACS_TTEE;
    case 0xC1: case 0xCA: case 0xCF: case 0xD0: return ACS_BTEE;
    case 0xC5: case 0xCE: case 0xD7: case 0xD8: return ACS_PLUS;
    case 0xB0: return ACS_BOARD;
    case 0xB1: case 0xB2: return ACS_CKBOARD;
    case 0xDB: case 0xDC: case 0xDD: case 0xDE: case 0xDF: case 0xFE: return ACS_BLOCK;
    case 0xF8: return ACS_DEGREE;
    case 0xF1: return ACS_PLMINUS;
    case 0xF3: return ACS_LEQUAL;
    case 0xF2: return ACS_GEQUAL;
    case 0xE3: return ACS_PI;
    case 0x9C: return ACS_STERLING;
    case 0x07: case 0xF9: case 0xFA: return ACS_BULLET;
    case 0x04: return ACS_DIAMOND;
    case 0x18: case 0x1E: return ACS_UARROW;
    case 0x19: case 0x1F: return ACS_DARROW;
    case 0x1A: case 0x10: return ACS_RARROW;
    case 0x1B: case 0x11: return ACS_LARROW;
    default: break;
  }
  // The accented letters and signs of 0x80 to 0xAF, as their plain letters.
  static constexpr char kPlain[] = "CueaaaaceeeiiiAAEaAooouuyOUc#YPfaiounNao?--??!<>";
  if (ch >= 0x80 && ch < 0x80 + sizeof kPlain - 1) return static_cast<unsigned char>(kPlain[ch - 0x80]);
  if (ch == 0xE1) return 's';
  if (ch == 0) return ' ';
  return '?';
}

class TerminalBackend final : public Backend {
 public:
  explicit TerminalBackend(const TerminalOptions& o) : opts_(o) { start(); }
  ~TerminalBackend() override { stop(); }

  void present(const Cell* cells, const CursorState& cursor) override {
    last_cells_ = cells;
    last_cursor_ = cursor;
    if (!scr_) return;
    handle_resize();
    if (too_small_) return;
    bool changed = false;
    for (int i = 0; i < ROWS * COLS; ++i) {
      if (shown_valid_ && shown_[static_cast<std::size_t>(i)] == cells[i]) continue;
      put_cell(i / COLS, i % COLS, cells[i]);
      shown_[static_cast<std::size_t>(i)] = cells[i];
      changed = true;
    }
    shown_valid_ = true;
    if (!changed && cursor_valid_ && cursor == shown_cursor_) return;
    if (cursor.visible && cursor.row >= 1 && cursor.row <= ROWS && cursor.col >= 1 &&
        cursor.col <= COLS) {
      curs_set(cursor.insert ? 2 : 1);
      move(cursor.row - 1, cursor.col - 1);
    } else {
      curs_set(0);
    }
    shown_cursor_ = cursor;
    cursor_valid_ = true;
    refresh();
  }

  void poll(std::deque<Input>& q) override {
    read_ready(0);
    handle_resize();
    decode(q);
  }

  void wait(std::deque<Input>& q, int timeout_ms) override {
    // The rest of an escape sequence comes within the escape delay after its last byte or not
    // at all: wait no longer than that while part of one is held.
    int t = timeout_ms;
    if (!bytes_.empty()) {
      const auto since = std::chrono::duration_cast<std::chrono::milliseconds>(
          std::chrono::steady_clock::now() - bytes_at_);
      const int left = std::max(1, esc_delay_ms_ - static_cast<int>(since.count()));
      t = timeout_ms < 0 ? left : std::min(timeout_ms, left);
    }
    read_ready(t);
    handle_resize();
    decode(q);
  }

  void beep(int frequency, int hundredths) override {
    if (!scr_) return;
    if (linux_console_) {
      // The Linux console can set the bell's pitch and length.
      char buf[48];
      int n = std::snprintf(buf, sizeof buf, "\033[10;%d]\033[11;%d]", frequency, hundredths * 10);
      raw_write(std::string_view(buf, static_cast<std::size_t>(n)));
    }
    ::beep();
  }

  void suspend() override {
    if (!scr_ || suspended_) return;
    if (opts_.key_reports) raw_write(kKeyReportsOff);
    if (meta_escape_) raw_write(kMetaEscapeBack);
    endwin();
    suspended_ = true;
  }

  void resume() override {
    if (!scr_ || !suspended_) return;
    suspended_ = false;
    reset_prog_mode();
    if (opts_.key_reports) raw_write(kKeyReportsOn);
    if (meta_escape_) raw_write(kMetaEscapeOn);
    shown_valid_ = false;
    cursor_valid_ = false;
    clearok(curscr, TRUE);
    if (last_cells_) present(last_cells_, last_cursor_);
  }

 private:
  void raw_write(std::string_view s) {
    while (!s.empty()) {
      ssize_t n = write(opts_.out_fd, s.data(), s.size());
      if (n <= 0) return;
      s.remove_prefix(static_cast<std::size_t>(n));
    }
  }

  void start() {
    esc_delay_ms_ = opts_.esc_delay_ms >= 0 ? opts_.esc_delay_ms : esc_delay_setting();
    const char* term = opts_.term ? opts_.term : std::getenv("TERM");
    if (!term || !*term) term = "vt100";
    // The DEC terminals draw lines only with their own set and show no UTF-8. Curses is kept
    // from UTF-8 too, or it would send what their set lacks (the arrows) as UTF-8.
    line_drawing_ = !g_locale_utf8 || (term[0] == 'v' && term[1] == 't' && term[2] >= '1' && term[2] <= '5');
    if (line_drawing_ && g_locale_utf8) std::setlocale(LC_CTYPE, "C");
    open_terminal(term);
    if (opts_.signals) {
      if (tcgetattr(opts_.in_fd, &g_saved_termios) == 0) g_have_termios = true;
      g_tty_out = opts_.out_fd;
      g_tty_in = opts_.in_fd;
      struct sigaction sa {};
      sa.sa_handler = on_winch;
      sigemptyset(&sa.sa_mask);
      sigaction(SIGWINCH, &sa, nullptr);
      sa.sa_handler = on_sigint;
      sigaction(SIGINT, &sa, nullptr);
      sa.sa_handler = on_fatal;
      sa.sa_flags = SA_RESETHAND;
      sigaction(SIGTERM, &sa, nullptr);
      sigaction(SIGHUP, &sa, nullptr);
      sigaction(SIGQUIT, &sa, nullptr);
    }
    linux_console_ = std::strncmp(term, "linux", 5) == 0;
    raw();
    noecho();
    nonl();
    intrflush(stdscr, FALSE);
    keypad(stdscr, TRUE);  // sends the terminal's keypad-transmit mode; we decode both forms
    set_escdelay(esc_delay_ms_);
    leaveok(stdscr, FALSE);
    curs_set(0);
    colours_ = has_colors();
    if (colours_) {
      start_color();
      many_ = COLORS >= 16 && COLOR_PAIRS > 16 * 8;
      small_pairs_ = !many_ && COLOR_PAIRS < 8 * 8 + 1;
      if (small_pairs_) assume_default_colors(COLOR_WHITE, COLOR_BLACK);
    }
    if (opts_.key_reports) raw_write(kKeyReportsOn);
    meta_escape_ = std::strncmp(term, "xterm", 5) == 0;
    if (meta_escape_) raw_write(kMetaEscapeOn);
    if (opts_.signals) g_meta_escape = meta_escape_;
    ask_for_full_size(term);
    erase();
    refresh();
  }

  // The terminal type must be known and able to place text anywhere; otherwise the program
  // would show a blank screen that cannot be left. Nothing has been changed when this throws.
  void open_terminal(const char* term) {
    out_ = fdopen(dup(opts_.out_fd), "w");
    in_ = fdopen(dup(opts_.in_fd), "r");
    if (out_ && in_) scr_ = newterm(term, out_, in_);
    std::string why;
    if (!scr_) {
      why = "the terminal type \"" + std::string(term) +
            "\" (TERM) is not known on this machine; set TERM to the type of the terminal, for "
            "example TERM=xterm-256color";
    } else {
      set_term(scr_);
      const char* cup = tigetstr(const_cast<char*>("cup"));
      if (cup == nullptr || cup == reinterpret_cast<char*>(-1) || tigetflag(const_cast<char*>("gn")) > 0 ||
          tigetflag(const_cast<char*>("hc")) > 0)
        why = "the terminal type \"" + std::string(term) +
              "\" (TERM) cannot place text on the screen; Tillmora needs a full-screen terminal "
              "of at least 80 x 25, for example TERM=xterm-256color";
    }
    if (why.empty()) return;
    if (scr_) delscreen(scr_);
    scr_ = nullptr;
    if (out_) std::fclose(out_);
    if (in_) std::fclose(in_);
    out_ = in_ = nullptr;
    throw std::runtime_error(why);
  }

  // An xterm-like terminal smaller than 80 x 25 is asked to grow (its window-size request); the
  // end of the program puts its size back.
  void ask_for_full_size(const char* term) {
    if (std::strncmp(term, "xterm", 5) != 0) return;
    struct winsize ws {};
    if (ioctl(opts_.out_fd, TIOCGWINSZ, &ws) != 0 || ws.ws_row == 0 || ws.ws_col == 0) return;
    if (ws.ws_row >= ROWS && ws.ws_col >= COLS) return;
    char buf[32];
    int n = std::snprintf(buf, sizeof buf, "\033[8;%d;%dt", std::max<int>(ws.ws_row, ROWS),
                          std::max<int>(ws.ws_col, COLS));
    raw_write(std::string_view(buf, static_cast<std::size_t>(n)));
    n = std::snprintf(size_back_, sizeof size_back_, "\033[8;%d;%dt", ws.ws_row, ws.ws_col);
    size_back_len_ = static_cast<std::size_t>(n);
    if (opts_.signals) {
      std::memcpy(g_size_back, size_back_, size_back_len_);
      g_size_back_len = size_back_len_;
    }
  }

  static int esc_delay_setting() {
    const std::string v = setting("esc_delay");
    char* end = nullptr;
    const long ms = std::strtol(v.c_str(), &end, 10);
    if (v.empty() || *end != '\0' || ms < 0 || ms > 10000) return kDefaultEscDelayMs;
    return static_cast<int>(ms);
  }

  void stop() {
    if (!scr_) return;
    if (!suspended_) {
      if (opts_.key_reports) raw_write(kKeyReportsOff);
      if (meta_escape_) raw_write(kMetaEscapeBack);
      curs_set(1);
      endwin();
    }
    if (size_back_len_) raw_write(std::string_view(size_back_, size_back_len_));
    size_back_len_ = 0;
    delscreen(scr_);
    scr_ = nullptr;
    if (out_) std::fclose(out_);
    if (in_) std::fclose(in_);
    if (opts_.signals) {
      signal(SIGWINCH, SIG_DFL);
      signal(SIGINT, SIG_DFL);
      g_tty_out = g_tty_in = -1;
      g_size_back_len = 0;
      g_meta_escape = false;
    }
  }

  // The colour pair and extra attributes of an attribute byte.
  short pair_for(unsigned char attr, attr_t& extra) {
    const int fg = attr & 0x0F, bg = (attr >> 4) & 0x07;
    extra = (attr & 0x80) ? A_BLINK : 0;
    if (!colours_) {
      // Monochrome: a light background (the highlight bar, black on white) in reverse, the
      // rest normal, yellow (key names) bold; showing every coloured cell in reverse would
      // leave the bar nowhere to stand out.
      if (bg == 7) extra |= A_REVERSE;
      else if (fg == 0x0E) extra |= A_BOLD;
      return 0;
    }
    short idx, f = kColourMap[static_cast<std::size_t>(fg & 7)], b = kColourMap[static_cast<std::size_t>(bg)];
    if (many_) {
      idx = static_cast<short>(1 + bg * 16 + fg);
      if (fg & 8) f = static_cast<short>(f + 8);
    } else {
      // Eight colours (the Linux console): bright foregrounds are bold.
      if (fg & 8) extra |= A_BOLD;
      // With only 64 pairs, pair 0 (white on black, the assumed default) is one of them.
      idx = small_pairs_ ? static_cast<short>(bg * 8 + (7 - (fg & 7)))
                         : static_cast<short>(1 + bg * 8 + (fg & 7));
    }
    if (idx > 0 && !pair_ready_[static_cast<std::size_t>(idx)]) {
      init_pair(idx, f, b);
      pair_ready_[static_cast<std::size_t>(idx)] = true;
    }
    return idx;
  }

  void put_cell(int r, int c, Cell cell) {
    attr_t extra;
    short pair = pair_for(cell.attr, extra);
    if (line_drawing_) {
      mvaddch(r, c, line_drawing(cell.ch) | extra | COLOR_PAIR(pair));
      return;
    }
    wchar_t w[2] = {static_cast<wchar_t>(glyph(cell.ch)), 0};
    cchar_t cc;
    setcchar(&cc, w, extra, pair, nullptr);
    mvadd_wch(r, c, &cc);
  }

  void handle_resize() {
    if (!scr_) return;
    bool redraw = false;
    if (g_winch) {
      g_winch = 0;
      struct winsize ws {};
      if (ioctl(opts_.out_fd, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0)
        resize_term(ws.ws_row, ws.ws_col);
      shown_valid_ = false;
      cursor_valid_ = false;
      clearok(curscr, TRUE);
      erase();
      // Still too small: the message again at the new size; large enough: the screen again.
      if (too_small_) {
        too_small_ = false;
        redraw = true;
      }
    }
    int h, w;
    getmaxyx(stdscr, h, w);
    const bool small = h < ROWS || w < COLS;
    if (small && !too_small_) {
      too_small_ = true;
      erase();
      curs_set(0);
      char size[64];
      std::snprintf(size, sizeof size, "This terminal is %d x %d: Tillmora needs 80 x 25.", w, h);
      const char* const lines[] = {
          size,
          "Make the window at least 80 columns wide and 25 rows high.",
          "Under tmux, whose status line takes a row: set -g status off",
          "(in ~/.tmux.conf, or tmux set status off), or a 26-row window.",
          "Keys are ignored until the screen fits; Ctrl+C still interrupts.",
      };
      int row = 0;
      for (const char* line : lines)
        if (row < h) mvaddnstr(row++, 0, line, w);
      refresh();
    } else if (!small && (too_small_ || redraw)) {
      too_small_ = false;
      shown_valid_ = false;
      cursor_valid_ = false;
      clearok(curscr, TRUE);
      if (last_cells_) present(last_cells_, last_cursor_);
    }
  }

  // Reads what the terminal has sent, waiting up to timeout_ms for the first byte.
  void read_ready(int timeout_ms) {
    pollfd p{opts_.in_fd, POLLIN, 0};
    int r = ::poll(&p, 1, timeout_ms);
    if (r <= 0) return;
    if (p.revents & (POLLHUP | POLLERR | POLLNVAL)) {
      if (!(p.revents & POLLIN)) throw ProgramExit{1};  // the terminal is gone
    }
    char buf[4096];
    ssize_t n = read(opts_.in_fd, buf, sizeof buf);
    if (n == 0) throw ProgramExit{1};
    if (n < 0) return;
    bytes_.append(buf, static_cast<std::size_t>(n));
    bytes_at_ = std::chrono::steady_clock::now();
  }

  // While the terminal is too small the operator cannot see what a key would do: keys are
  // dropped, only Ctrl+C (the break) gets through.
  void decode(std::deque<Input>& q) {
    const bool final =
        std::chrono::steady_clock::now() - bytes_at_ >= std::chrono::milliseconds(esc_delay_ms_);
    while (!bytes_.empty()) {
      Decoded d = decode_key(bytes_, final);
      if (d.used == 0) break;
      bytes_.erase(0, d.used);
      if (d.key == BREAK_KEY)
        q.push_back(Input{.kind = Input::Kind::Break});
      else if (d.key != NO_KEY && !too_small_)
        q.push_back(Input{.kind = Input::Kind::Key, .key = d.key});
    }
  }

  TerminalOptions opts_;
  SCREEN* scr_ = nullptr;
  FILE* out_ = nullptr;
  FILE* in_ = nullptr;
  bool colours_ = false, many_ = false, small_pairs_ = false, linux_console_ = false;
  bool line_drawing_ = false, meta_escape_ = false;
  std::array<bool, 16 * 8 + 2> pair_ready_{};
  std::array<Cell, ROWS * COLS> shown_{};
  bool shown_valid_ = false;
  CursorState shown_cursor_;
  bool cursor_valid_ = false;
  const Cell* last_cells_ = nullptr;
  CursorState last_cursor_;
  bool too_small_ = false;
  bool suspended_ = false;
  int esc_delay_ms_ = kDefaultEscDelayMs;
  char size_back_[32] = {};
  std::size_t size_back_len_ = 0;
  std::string bytes_;
  std::chrono::steady_clock::time_point bytes_at_{};
};

bool g_atexit = false;

}  // namespace

std::unique_ptr<Backend> make_terminal_backend(const TerminalOptions& opts) {
  return std::make_unique<TerminalBackend>(opts);
}

void use_terminal_backend() {
  // Only the character type: numbers keep "." as their point. Without UTF-8 in it the screen
  // is drawn with ASCII and the terminal's line-drawing set, never with UTF-8 bytes.
  std::setlocale(LC_CTYPE, "");
  g_locale_utf8 = MB_CUR_MAX > 1;
  set_backend(make_terminal_backend(TerminalOptions{}));
  reset_layer();
  install_wait_hook();
  if (!g_atexit) {
    g_atexit = true;
    std::atexit(shutdown_backend);
    // An exception nobody catches must not leave the terminal in raw mode either.
    static std::terminate_handler previous = std::set_terminate([] {
      shutdown_backend();
      if (previous) previous();
      std::abort();
    });
  }
}

}  // namespace tillmora::screen
