/*
 * Finds a topic in a help text file and shows it in a scrolling window, or a short message when
 * there is nothing to show. The file is read afresh for each request, and its lines are converted
 * to code page 437 before they reach the screen. Both windows are opened as overlays and wait for
 * keys themselves; local guard objects close them however the function is left.
 */
#include "screen/help.h"

#include <filesystem>
#include <fstream>

#include "files/install.h"
#include "files/text.h"
#include "screen/internal.h"

namespace tillmora {
namespace screen {
namespace {

constexpr int kTop = 4, kLeft = 8, kHeight = 19, kWidth = 66;
// The height loses two borders, the separator and the key line, leaving 15 rows; the width loses a
// border and a blank on each side, leaving 62 columns.
constexpr int kTextRows = kHeight - 4, kTextCols = kWidth - 4;
constexpr unsigned char kColour = 0x70;
static_assert(kTextCols == text_window_columns);

// "[NAME]" gives NAME; anything else gives "".
std::string topic_of(std::string_view line) {
  // The name is trimmed and upper-cased, so "[ sales ]" gives "SALES". Empty brackets give "" and
  // count as ordinary text.
  line = trim(line);
  if (line.size() < 3 || line.front() != '[' || line.back() != ']') return "";
  return cp437_upper(trim(line.substr(1, line.size() - 2)));
}

// The layer's own window with one message, until a key.
void message_window(std::string_view message) {
  // A width of 48 on 80 columns starts at column 17.
  const int w = 48;
  Screen s{.row = 10, .col = (COLS - w) / 2 + 1, .height = 5, .width = w, .colour = 0x4F,
           .items = {box(1, 1, 5, w, DOUBLE), text(4, (w - 25) / 2 + 1, "Press any key to continue")}};
  Item msg = text(2, 3, "");
  msg.text = centre(message, static_cast<std::size_t>(w - 4));
  s.items.push_back(std::move(msg));
  open_overlay(s);
  struct Close {
    Screen& s;
    ~Close() { close_overlay(s); }
  } close{s};
  next_key();
}

}  // namespace

// A name that is a regular file as given wins. Otherwise its directory is dropped and only the
// file name is looked for among the shipped files.
std::string help_path(std::string_view file) {
  std::error_code ec;
  if (!file.empty() && std::filesystem::is_regular_file(std::string(file), ec)) return std::string(file);
  return shipped_file(std::filesystem::path(std::string(file)).filename().string());
}

HelpLookup read_help(std::string_view file, std::string_view topic, std::vector<std::string>& lines) {
  lines.clear();
  // Tested before the file is opened, so a blank topic gives NoHelp even when the file is missing
  // too.
  if (trim(topic).empty()) return HelpLookup::NoHelp;
  std::string path = help_path(file);
  std::ifstream in(path, std::ios::binary);
  if (path.empty() || !in) return HelpLookup::NoFile;
  const std::string want = cp437_upper(trim(topic));
  bool inside = false, found = false;
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // Lines starting with a semicolon are dropped, inside a topic as well.
    if (!line.empty() && line[0] == ';') continue;
    std::string name = topic_of(line);
    if (!name.empty()) {
      // The next heading ends the topic, so of two topics with the same name only the first is
      // shown.
      if (inside) break;
      inside = found = name == want;
      continue;
    }
    if (inside) {
      // Tabs to blanks: a cell shows one character.
      std::string t = utf8_to_cp437(line);
      std::string out;
      for (char ch : t) {
        // Fills up to the next multiple of 8: after 3 characters a tab adds 5 blanks, after 8 it
        // adds 8. The line is already converted, so the size counts cells and not UTF-8 bytes.
        if (ch == '\t')
          out.append(8 - out.size() % 8, ' ');
        else
          out.push_back(ch);
      }
      lines.push_back(std::move(out));
    }
  }
  while (!lines.empty() && rtrim(lines.back()).empty()) lines.pop_back();
  // A topic with a heading but no text is still Found, with no lines.
  return found ? HelpLookup::Found : HelpLookup::NoTopic;
}

void show_help(std::string_view topic) {
  std::vector<std::string> lines;
  switch (read_help(layer().help_file, topic, lines)) {
    case HelpLookup::NoFile: message_window("Help file cannot be found"); return;
    case HelpLookup::NoTopic: message_window("No help for this topic can be found"); return;
    case HelpLookup::NoHelp: message_window("No help is available"); return;
    case HelpLookup::Found: break;
  }
  text_window(" Help ", lines, false);
}

void text_window(std::string_view title, const std::vector<std::string>& lines, bool enter_closes) {
  Layer& L = layer();
  // The old flag is kept and put back, not simply cleared, because the caller may already have had
  // it set.
  const bool was_in_stop = L.in_stop;
  const CursorState cursor = L.shown_cursor;
  L.in_stop = true;
  struct Restore {
    Layer& L;
    bool was;
    CursorState cursor;
    ~Restore() {
      L.in_stop = was;
      show_cursor(cursor);
    }
  } restore{L, was_in_stop, cursor};
  show_cursor(CursorState{});

  Screen s{.row = kTop, .col = kLeft, .height = kHeight, .width = kWidth, .colour = kColour,
           .items = {box(1, 1, kHeight, kWidth, DOUBLE),
                     text(1, static_cast<int>(kWidth - title.size()) / 2 + 1, title),
                     // The separator joins the side borders instead of cutting them.
                     box(kHeight - 2, 2, 1, kWidth - 2, SINGLE), text(kHeight - 2, 1, "╟"),
                     text(kHeight - 2, kWidth, "╢"),
                     text(kHeight - 1, 3, enter_closes ? "Esc, Enter - Close" : "Esc - Close")}};
  const bool scrolls = static_cast<int>(lines.size()) > kTextRows;
  if (scrolls) s.items.push_back(text(kHeight - 1, kWidth - 32, "↑ ↓ PgUp PgDn Home End - Scroll"));
  open_overlay(s);
  struct Close {
    Screen& s;
    ~Close() { close_overlay(s); }
  } close{s};
  // The highest first line that still fills the window: 40 lines give 25, so PgDn goes from 0 to
  // 15 to 25. Text that fits gives 0, and the scroll keys then change nothing.
  const int last_top = std::max(0, static_cast<int>(lines.size()) - kTextRows);
  int top = 0;
  for (;;) {
    // Drawn straight into the cells over the open overlay, and again after each key.
    draw_lines(kTop + 1, kLeft + 2, kTextRows, kTextCols, lines, static_cast<std::size_t>(top), kColour);
    const int k = next_key();
    if (k == ENTER && enter_closes) return;
    switch (k) {
      case ESC: return;
      case UP: top = std::max(0, top - 1); break;
      case DOWN: top = std::min(last_top, top + 1); break;
      case PGUP: top = std::max(0, top - kTextRows); break;
      case PGDN: top = std::min(last_top, top + kTextRows); break;
      case HOME: top = 0; break;
      case END: top = last_top; break;
      default: break;
    }
  }
}

}  // namespace screen

// Only stores the name; a missing file shows up when help is next asked for.
void HELP(std::string_view help_file) { screen::layer().help_file = std::string(help_file); }

}  // namespace tillmora
