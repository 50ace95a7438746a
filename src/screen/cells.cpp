/*
 * Keeps the screen as one array of character and attribute cells, and draws by overwriting them.
 * Rectangles are first cut to the screen by a shared clipping step, and single characters and text
 * check their own positions, so callers may draw partly outside. Changes raise a counter that
 * tells a reader of the buffer that its picture is stale. Saved rectangles let something be drawn
 * on top and taken away again, in reverse order when they overlap. The last functions translate
 * between source text, code page characters and Unicode.
 */
#include "screen/cells.h"

#include <algorithm>
#include <array>

#include "files/text.h"

namespace tillmora::screen {
namespace {

std::array<Cell, ROWS * COLS> g_cells;
uint64_t g_generation = 1;

bool inside(int row, int col) { return row >= 1 && row <= ROWS && col >= 1 && col <= COLS; }
// Does no bounds check, so a caller must have tested or clipped the position first. Row 2, column
// 1 is index 80.
Cell& at(int row, int col) { return g_cells[(row - 1) * COLS + (col - 1)]; }

// The graphic glyphs of the code page's control positions.
constexpr std::array<char32_t, 32> kLowGlyphs = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022, 0x25D8, 0x25CB, 0x25D9,
    0x2642, 0x2640, 0x266A, 0x266B, 0x263C, 0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7,
    0x25AC, 0x21A8, 0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC};

struct Clip {
  int r0, c0, r1, c1;  // inclusive
  bool empty() const { return r0 > r1 || c0 > c1; }
};
// Cuts the rectangle rather than moving it: row 24 with 5 rows gives 24 to 25, and row 0 with 3
// rows gives 1 to 2. A rectangle wholly outside, or with no rows or columns, comes out with its
// end before its start, so loops over it do nothing.
Clip clip(int row, int col, int rows, int cols) {
  return {std::max(row, 1), std::max(col, 1), std::min(row + rows - 1, ROWS),
          std::min(col + cols - 1, COLS)};
}

}  // namespace

const Cell* cells() { return g_cells.data(); }
// A position outside the screen reads as a default cell, a blank with attribute 0x07.
Cell cell_at(int row, int col) { return inside(row, col) ? at(row, col) : Cell{}; }
unsigned char char_at(int row, int col) { return cell_at(row, col).ch; }
unsigned char attr_at(int row, int col) { return cell_at(row, col).attr; }

// Returns exactly length characters for a non-negative length, since positions past the edge read
// as blanks.
std::string text_at(int row, int col, int length) {
  std::string s;
  for (int c = col; c < col + length; ++c) s.push_back(static_cast<char>(char_at(row, c)));
  return s;
}
std::string row_text(int row) { return text_at(row, 1, COLS); }

void put_char(int row, int col, unsigned char ch, unsigned char attr) {
  if (!inside(row, col)) return;
  at(row, col) = Cell{ch, attr};
  ++g_generation;
}

void put_text(int row, int col, std::string_view s, unsigned char attr) {
  if (row < 1 || row > ROWS) return;
  for (std::size_t i = 0; i < s.size(); ++i) {
    // The column may start left of the screen: "ABCD" at column -1 loses A and B and shows C in
    // column 1.
    int c = col + static_cast<int>(i);
    if (c > COLS) break;
    if (c >= 1) at(row, c) = Cell{static_cast<unsigned char>(s[i]), attr};
  }
  ++g_generation;
}

void fill(int row, int col, int rows, int cols, unsigned char ch, unsigned char attr) {
  Clip k = clip(row, col, rows, cols);
  for (int r = k.r0; r <= k.r1; ++r)
    for (int c = k.c0; c <= k.c1; ++c) at(r, c) = Cell{ch, attr};
  ++g_generation;
}

// Leaves the characters alone, so text under a bar or shadow stays readable.
void paint(int row, int col, int rows, int cols, unsigned char attr) {
  Clip k = clip(row, col, rows, cols);
  for (int r = k.r0; r <= k.r1; ++r)
    for (int c = k.c0; c <= k.c1; ++c) at(r, c).attr = attr;
  ++g_generation;
}

void draw_frame(int row, int col, int h, int w, Frame frame, unsigned char attr) {
  if (h < 1 || w < 1) return;
  const bool d = frame == Frame::Double;
  const unsigned char hz = d ? 0xCD : 0xC4, vt = d ? 0xBA : 0xB3;
  const unsigned char tl = d ? 0xC9 : 0xDA, tr = d ? 0xBB : 0xBF;
  const unsigned char bl = d ? 0xC8 : 0xC0, br = d ? 0xBC : 0xD9;
  // One row or one column has no room for corners and becomes a plain line. With a height or width
  // of 2 the sides between the corners are empty and clip to nothing.
  if (h == 1) {  // a line
    fill(row, col, 1, w, hz, attr);
    return;
  }
  if (w == 1) {
    fill(row, col, h, 1, vt, attr);
    return;
  }
  fill(row, col + 1, 1, w - 2, hz, attr);
  fill(row + h - 1, col + 1, 1, w - 2, hz, attr);
  fill(row + 1, col, h - 2, 1, vt, attr);
  fill(row + 1, col + w - 1, h - 2, 1, vt, attr);
  put_char(row, col, tl, attr);
  put_char(row, col + w - 1, tr, attr);
  put_char(row + h - 1, col, bl, attr);
  put_char(row + h - 1, col + w - 1, br, attr);
}

void draw_shadow(int row, int col, int h, int w) {
  constexpr unsigned char kShadow = 0x08;
  // The two strips overlap at the lower right corner. A 5 by 48 box at row 10, column 17 darkens
  // columns 65 to 66 of rows 11 to 15, and columns 19 to 66 of row 15.
  paint(row + 1, col + w, h, 2, kShadow);
  paint(row + h, col + 2, 1, w, kShadow);
}

void draw_lines(int row, int col, int rows, int cols, const std::vector<std::string>& lines,
                std::size_t first, unsigned char attr) {
  for (int r = 0; r < rows; ++r) {
    // An index past the last line draws a blank row, which wipes what an earlier, longer page left
    // there.
    std::size_t i = first + static_cast<std::size_t>(r);
    put_text(row + r, col, fit(i < lines.size() ? lines[i] : std::string(), cols), attr);
  }
}

void scroll_rect(int row, int col, int rows, int cols, int count, unsigned char attr) {
  Clip k = clip(row, col, rows, cols);
  if (k.empty() || count == 0) return;
  const int height = k.r1 - k.r0 + 1;
  // Nothing would survive the move, so the whole rectangle is blanked. Past this test the count is
  // smaller than the height, which keeps the row copies inside the rectangle.
  if (std::abs(count) >= height) {
    fill(k.r0, k.c0, height, k.c1 - k.c0 + 1, ' ', attr);
    return;
  }
  auto copy_row = [&](int to, int from) {
    for (int c = k.c0; c <= k.c1; ++c) at(to, c) = at(from, c);
  };
  if (count > 0) {
    // The copy runs in the direction of the move, so a row is read before it is overwritten.
    // Moving rows 1 to 5 up by 2 copies 3, 4 and 5 to 1, 2 and 3, then blanks 4 and 5; the
    // downward case starts from the bottom for the same reason.
    for (int r = k.r0; r <= k.r1 - count; ++r) copy_row(r, r + count);
    fill(k.r1 - count + 1, k.c0, count, k.c1 - k.c0 + 1, ' ', attr);
  } else {
    int n = -count;
    for (int r = k.r1; r >= k.r0 + n; --r) copy_row(r, r - n);
    fill(k.r0, k.c0, n, k.c1 - k.c0 + 1, ' ', attr);
  }
  ++g_generation;
}

Saved save_rect(int row, int col, int rows, int cols) {
  Clip k = clip(row, col, rows, cols);
  Saved s;
  if (k.empty()) return s;
  // The clipped position is stored, not the requested one, so restoring needs no clipping. An
  // empty result has zero rows and restores nothing.
  s.row = k.r0;
  s.col = k.c0;
  s.rows = k.r1 - k.r0 + 1;
  s.cols = k.c1 - k.c0 + 1;
  s.cells.reserve(static_cast<std::size_t>(s.rows * s.cols));
  for (int r = k.r0; r <= k.r1; ++r)
    for (int c = k.c0; c <= k.c1; ++c) s.cells.push_back(at(r, c));
  return s;
}

void restore_rect(const Saved& s) {
  std::size_t i = 0;
  for (int r = s.row; r < s.row + s.rows; ++r)
    for (int c = s.col; c < s.col + s.cols; ++c) at(r, c) = s.cells[i++];
  ++g_generation;
}

void clear_all() {
  g_cells.fill(Cell{});
  ++g_generation;
}

uint64_t generation() { return g_generation; }

char32_t glyph(unsigned char ch) {
  if (ch < 0x20) return kLowGlyphs[ch];
  if (ch == 0x7f) return 0x2302;
  return cp437_to_unicode(ch);
}

std::string from_utf8(std::string_view utf8) {
  std::string out;
  std::size_t i = 0;
  while (i < utf8.size()) {
    unsigned char b = static_cast<unsigned char>(utf8[i]);
    // The lead byte gives the length of the sequence.
    std::size_t len = b < 0x80 ? 1 : b >= 0xf0 ? 4 : b >= 0xe0 ? 3 : 2;
    std::string_view one = utf8.substr(i, len);
    i += len;
    if (len == 1) {
      out.push_back(static_cast<char>(b));
      continue;
    }
    std::string cp = utf8_to_cp437(one);
    // A literal question mark is one byte and was copied above, so here "?" means the conversion
    // found no character. If no graphic glyph matches either, the "?" stays in the text.
    if (cp == "?") {
      // Maybe one of the graphic characters the code page keeps below 0x20.
      for (unsigned char k = 1; k < 0x20; ++k) {
        std::string g;
        append_utf8(g, kLowGlyphs[k]);
        if (g == one) {
          cp = std::string(1, static_cast<char>(k));
          break;
        }
      }
    }
    out += cp;
  }
  return out;
}

}  // namespace tillmora::screen
