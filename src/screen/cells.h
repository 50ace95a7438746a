// The 25 x 80 cell buffer that every window, field and message is drawn into (one code page 437
// character and one attribute byte per cell), with the drawing primitives the layer and the
// text viewer use. Rows and columns are absolute screen positions, 1-based; drawing is clipped.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tillmora::screen {

inline constexpr int ROWS = 25;
inline constexpr int COLS = 80;

struct Cell {
  unsigned char ch = ' ';
  unsigned char attr = 0x07;
  bool operator==(const Cell&) const = default;
};

enum class Frame { Single, Double };

struct CursorState {
  int row = 1, col = 1;
  bool visible = false;
  bool insert = false;  // the block cursor of insert mode
  bool operator==(const CursorState&) const = default;
};

// The whole buffer, row-major (ROWS * COLS cells).
const Cell* cells();
Cell cell_at(int row, int col);
unsigned char char_at(int row, int col);
unsigned char attr_at(int row, int col);
// The characters of a row (or of part of it), code page 437.
std::string row_text(int row);
std::string text_at(int row, int col, int length);

void put_char(int row, int col, unsigned char ch, unsigned char attr);
void put_text(int row, int col, std::string_view cp437, unsigned char attr);
void fill(int row, int col, int rows, int cols, unsigned char ch, unsigned char attr);
// Changes the attributes only (highlight bars, shadows).
void paint(int row, int col, int rows, int cols, unsigned char attr);
void draw_frame(int row, int col, int height, int width, Frame frame, unsigned char attr);
// The shadow of a box: one row below it and two columns right of it, dimmed, characters kept.
void draw_shadow(int row, int col, int height, int width);
// Lines of text into a rectangle: line `first` of `lines` at the top, each cut or blank-padded
// to the width, blank rows below the last line.
void draw_lines(int row, int col, int rows, int cols, const std::vector<std::string>& lines,
                std::size_t first, unsigned char attr);
// Moves a rectangle up by count lines (down when negative); the freed lines are blanked.
void scroll_rect(int row, int col, int rows, int cols, int count, unsigned char attr);

// Saving and restoring a rectangle (what a window covers).
struct Saved {
  int row = 0, col = 0, rows = 0, cols = 0;
  std::vector<Cell> cells;
};
Saved save_rect(int row, int col, int rows, int cols);
void restore_rect(const Saved& s);

void clear_all();
// Bumped by every change, so a backend knows when to redraw.
uint64_t generation();

// A UTF-8 literal of the source code in code page 437 (with the code page's graphic characters
// below 0x20, such as the arrows, for the glyphs that have them).
std::string from_utf8(std::string_view utf8);
// The character a cell shows, as Unicode: the graphic glyphs for 0x01..0x1f and 0x7f too.
char32_t glyph(unsigned char ch);

}  // namespace tillmora::screen
