// SHOWTEXT: a text file shown in a rectangle of the screen, scrolled with the arrow keys, PgUp,
// PgDn, Home and End until Esc. Reads the file and the keyboard, draws on the screen cells;
// touches nothing else.
#pragma once
#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace tillmora {

// The viewer holds up to this many lines of a file; a longer file is shown up to there, followed
// by kPrematureEnd. A line longer than kViewerLineWidth characters goes on in the next line.
constexpr std::size_t kViewerMaxLines = 20000;
constexpr std::size_t kViewerLineWidth = 1024;
inline constexpr std::string_view kEndOfFile = " End of File ";
inline constexpr std::string_view kPrematureEnd =
    " PREMATURE END -- File is to large to show on screen ";

// The lines the viewer shows for the bytes of a file. CR LF, LF or a CR alone ends a line; a form
// feed ends the line it is in and shows as a page-break line of its own; a tab goes to the next
// column of 8; a control-code escape (0x07 and its code byte) and every other byte show as
// their code page 437 characters. complete: false when the lines stop at max_lines.
struct ViewerText {
  std::vector<std::string> lines;
  bool complete = true;
};
ViewerText viewer_lines(std::string_view bytes, std::size_t max_lines = kViewerMaxLines);
// The page-break line a form feed shows as.
std::string page_break_line();

// Shows the file in the rectangle (screen rows and columns, 1-based) in the colours given
// (foreground 0 to 15, background 0 to 15) until Esc. Up/Down scroll one line, PgUp/PgDn one
// rectangle, Home/End go to the top and the end, Left/Right move sideways 8 columns at a time,
// F1 opens the current screen's help. False when the file cannot be read: nothing is drawn and
// SHOWTEXT_ERROR() says why; true otherwise (and SHOWTEXT_ERROR() is empty).
bool SHOWTEXT(const std::filesystem::path& file, int top, int left, int height, int width, int fg,
              int bg);
// The error of the last SHOWTEXT, "" when it showed its file.
const std::string& SHOWTEXT_ERROR();

}  // namespace tillmora
