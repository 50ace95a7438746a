/*
 * Reads a text file in blocks, cuts it into display lines and runs the key loop that scrolls them
 * in a rectangle of the screen. LineBuilder does the cutting: feed() takes the bytes in file
 * order, and finish() hands over the result once, after the last of them. SHOWTEXT adds a marker
 * line and then works from memory, so scrolling never goes back to the file.
 */
#include "reports/viewer.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>

#include "files/keyed_file.h"
#include "screen/cells.h"
#include "screen/keys.h"
#include "screen/screen.h"

namespace tillmora {
namespace {

constexpr char kFormFeed = 0x0C;
constexpr char kEscape = 0x07;
constexpr int kSideStep = 8;

std::string g_error;

// Turns bytes into viewer lines as they arrive, so that a huge file is read only as far as the
// viewer can hold it.
class LineBuilder {
 public:
  explicit LineBuilder(std::size_t max_lines) : max_(max_lines) {}

  // False once the viewer is full (the rest of the file is not needed).
  bool feed(std::string_view bytes) {
    for (char c : bytes) {
      if (!out_.complete) return false;
      // Tested ahead of the switch, so a code byte equal to CR, LF or form feed ends no line. The
      // flag is a member, like after_cr_, because the pair may be split between two feed() calls.
      if (escape_) {  // the code byte of a control-code escape shows as it is
        escape_ = false;
        put(c);
        continue;
      }
      if (after_cr_ && c == '\n') {
        after_cr_ = false;
        continue;
      }
      after_cr_ = false;
      switch (c) {
        case '\r':
          after_cr_ = true;
          end_line();
          break;
        case '\n': end_line(); break;
        case kFormFeed:
          // Right after a line end cur_ is empty, and no blank line is put before the page break.
          if (!cur_.empty()) end_line();
          cur_ = page_break_line();
          end_line();
          break;
        case '\t': cur_.append(8 - cur_.size() % 8, ' '); break;
        case kEscape:
          escape_ = true;
          put(c);
          break;
        default: put(c);
      }
    }
    return out_.complete;
  }

  ViewerText finish() {
    // A last line without a line end is still pending here and may itself be the one that does not
    // fit, so complete is final only now.
    if (!cur_.empty()) end_line();
    return std::move(out_);
  }

 private:
  void put(char c) {
    if (cur_.size() >= kViewerLineWidth) end_line();
    cur_.push_back(c);
  }
  void end_line() {
    if (!out_.complete) return;
    // Noticed at the first line beyond max_: a file of exactly max_ lines still counts as
    // complete.
    if (out_.lines.size() >= max_) {
      out_.complete = false;
      return;
    }
    out_.lines.push_back(std::move(cur_));
    cur_.clear();
  }

  std::size_t max_;
  ViewerText out_;
  std::string cur_;
  bool escape_ = false;
  bool after_cr_ = false;
};

std::string open_error(int err) {
  switch (err) {
    case ENOENT:
    case ENOTDIR: return error_text(FILE_NOT_FOUND);
    case EACCES:
    case EPERM: return error_text(ACCESS_DENIED);
    default: return std::strerror(err);
  }
}

}  // namespace

std::string page_break_line() {
  std::string s(8, static_cast<char>(0xC4));
  s += " page break ";
  s.append(kViewerLineWidth - s.size(), static_cast<char>(0xC4));
  return s;
}

ViewerText viewer_lines(std::string_view bytes, std::size_t max_lines) {
  LineBuilder b(max_lines);
  b.feed(bytes);
  return b.finish();
}

const std::string& SHOWTEXT_ERROR() { return g_error; }

bool SHOWTEXT(const std::filesystem::path& file, int top, int left, int height, int width, int fg,
              int bg) {
  g_error.clear();
  std::error_code ec;
  // Opening a directory for reading can succeed on POSIX systems, so it is turned away before the
  // open.
  if (std::filesystem::is_directory(file, ec)) {
    g_error = error_text(FILE_NOT_FOUND);
    return false;
  }
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    g_error = open_error(errno);
    return false;
  }
  LineBuilder builder(kViewerMaxLines);
  char buf[65536];
  while (in) {
    in.read(buf, sizeof buf);
    // The last block is usually short and sets the fail state, yet gcount() still counts its
    // bytes; they are fed before the loop test ends the reading.
    if (in.gcount() <= 0) break;
    if (!builder.feed(std::string_view(buf, static_cast<std::size_t>(in.gcount())))) break;
  }
  if (in.bad()) {
    g_error = "Cannot read " + file.filename().string();
    return false;
  }
  ViewerText text = builder.finish();
  std::vector<std::string>& lines = text.lines;
  // The marker is a line like the others, so even an empty file has one line to show.
  lines.emplace_back(text.complete ? kEndOfFile : kPrematureEnd);

  height = std::max(height, 1);
  width = std::max(width, 1);
  const unsigned char attr = static_cast<unsigned char>(((bg & 0x0F) << 4) | (fg & 0x0F));
  const int total = static_cast<int>(lines.size());
  // The largest first line that still fills the rectangle: 100 lines and the marker make 101, and
  // at height 20 scrolling stops at index 81, with the marker on the bottom row.
  const int last_first = std::max(total - height, 0);
  std::size_t longest = 0;
  for (const auto& l : lines) longest = std::max(longest, l.size());
  const int last_side = std::max(static_cast<int>(longest) - width, 0);

  int first = 0, side = 0;
  std::vector<std::string> shown;
  for (;;) {
    shown.clear();
    for (int i = first; i < std::min(first + height, total); ++i) {
      const std::string& l = lines[static_cast<std::size_t>(i)];
      shown.push_back(static_cast<std::size_t>(side) < l.size() ? l.substr(static_cast<std::size_t>(side)) : "");
    }
    screen::draw_lines(top, left, height, width, shown, 0, attr);
    switch (ASK()) {
      case ESC: return true;
      case UP: first = std::max(first - 1, 0); break;
      case DOWN: first = std::min(first + 1, last_first); break;
      case PGUP: first = std::max(first - height, 0); break;
      case PGDN: first = std::min(first + height, last_first); break;
      case HOME:
      case CTRL_HOME:
      case CTRL_PGUP:
        first = 0;
        side = 0;
        break;
      case END:
      case CTRL_END:
      case CTRL_PGDN: first = last_first; break;
      case LEFT: side = std::max(side - kSideStep, 0); break;
      case RIGHT: side = std::min(side + kSideStep, last_side); break;
      case F1: {
        Screen* s = screen::current_screen();
        screen::show_help(s ? s->help : std::string());
        break;
      }
      default: break;
    }
  }
}

}  // namespace tillmora
