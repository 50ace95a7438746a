// Windows and menus on the memory screen: placement of unpositioned windows, exact restoring
// on close, the menu's letter rule and arrow keys.
#include <gtest/gtest.h>

#include "scenario/screen_fixture.h"

using namespace tillmora;
using tillmora::testing::ScreenTest;

namespace {

// Where the top-left corner of a single-line box filling the window landed.
std::pair<int, int> corner() {
  // The scan goes row by row from the top, so the first 0xDA met, the single-line top-left corner
  // in code page 437, is the one reported. A second single-line box lower on the screen would go
  // unnoticed.
  for (int r = 1; r <= screen::ROWS; ++r)
    for (int c = 1; c <= screen::COLS; ++c)
      if (screen::char_at(r, c) == 0xDA) return {r, c};
  // Rows and columns count from 1, so {0, 0} cannot be a real position and fails any comparison
  // with an expected corner.
  return {0, 0};
}

// The field position and the window size go in; top and left are where the window's corner must
// land. The field is five characters wide in each case, so one at column 10 covers 10..14 and the
// first free column beside it is 15.
struct PlaceCase {
  int field_row, field_col, height, width;
  int top, left;
};

}  // namespace

class screenPlacement : public ScreenTest, public ::testing::WithParamInterface<PlaceCase> {};

class screenReference : public ScreenTest {};

// The base screen gives its row and column and is placed there; the second screen leaves both out,
// which is what brings the placement rule into play. ENTER completes the field first, making it
// the one edited last.
TEST_P(screenPlacement, UnpositionedWindowGoesBesideTheFieldEditedLast) {
  const auto& c = GetParam();
  Text<5> v;
  v = "";
  Screen base{.row = 1, .col = 1, .height = 25, .width = 80, .colour = 0x1B,
              .items = {entry(c.field_row, c.field_col, v, pic_text(5))}};
  OPEN_SCREEN(base);
  screen::script({ENTER});
  ACCEPT();
  Screen w{.height = c.height, .width = c.width, .colour = 0x4F,
           .items = {box(1, 1, c.height, c.width, SINGLE)}};
  OPEN_SCREEN(w);
  EXPECT_EQ(corner(), std::make_pair(c.top, c.left));
  EXPECT_EQ(w.state.top + c.height - 1, c.top + c.height - 1);
}

// Worked through: below row 22 a height of 10 would need rows 23..32, so the window ends on row 21
// and starts on 12. Beside columns 70..74 a width of 20 would reach 94, so its right edge goes to
// column 70 and its left to 51. A width of 76 leaves 4 spare columns, 2 on each side, hence column
// 3.
INSTANTIATE_TEST_SUITE_P(
    Rule, screenPlacement,
    ::testing::Values(PlaceCase{22, 10, 10, 20, 12, 15},  // does not fit below: ends on row 21
                      PlaceCase{3, 10, 10, 20, 4, 15},    // starts on row 4
                      PlaceCase{12, 10, 24, 20, 1, 15},   // fits neither way: centred at row 1
                      PlaceCase{5, 70, 3, 20, 6, 51},     // no room right: right edge at column 70
                      PlaceCase{5, 30, 3, 76, 6, 3}));    // too wide for either side: centred

TEST_F(screenReference, BeforeAnythingTheReferenceIsTheTopLeftCorner) {
  Screen full{.height = 25, .width = 80, .items = {box(1, 1, 25, 80)}};
  OPEN_SCREEN(full);
  EXPECT_EQ(corner(), std::make_pair(1, 1));
  CLOSE_SCREEN(full);
  // Opening and closing the full screen has not moved the reference from (1, 1). The window starts
  // one row below it, and the column stays at 1 because there is no field width to step past.
  Screen small{.height = 3, .width = 10, .items = {box(1, 1, 3, 10)}};
  OPEN_SCREEN(small);
  EXPECT_EQ(corner(), std::make_pair(2, 1));
}

// The expected column is the area's first column plus its width: 1 + 3, 5 + 10 and 40 + 5. The row
// is counted from the area's first row, not its last: after BLANK over rows 3 and 4 the window
// starts on row 4. After SCROLL at row 20 it does not fit below, so it ends on row 19 and starts
// on 10.
TEST_F(screenReference, ShowBlankAndScrollMoveTheReferenceArea) {
  Screen w{.height = 10, .width = 20, .items = {box(1, 1, 10, 20)}};
  SHOW(22, 1, "abc");
  OPEN_SCREEN(w);
  EXPECT_EQ(corner(), std::make_pair(12, 4));
  CLOSE_SCREEN(w);
  BLANK(3, 5, 2, 10);
  OPEN_SCREEN(w);
  EXPECT_EQ(corner(), std::make_pair(4, 15));
  CLOSE_SCREEN(w);
  SCROLL(20, 40, 3, 5, 1);
  OPEN_SCREEN(w);
  EXPECT_EQ(corner(), std::make_pair(10, 45));
}

class screenWindows : public ScreenTest {};
class screenMenus : public ScreenTest {};

TEST_F(screenWindows, ClosingInReverseOrderRestoresEveryCell) {
  // A background of many colours and characters.
  for (int r = 1; r <= 25; ++r) {
    SET_COLOURS(r % 16, r % 8);
    // Each row gets its own letter, B to Z, because the colour pairs recur (rows 1 and 17 both use
    // 1, 1). A row restored from the wrong place would therefore still show.
    SHOW(r, 1, std::string(80, static_cast<char>('A' + r)));
  }
  SET_COLOURS();
  const auto before = snapshot();
  Text<8> v;
  v = "VALUE";
  // The shadowed box runs from window column 30 to 41, one past the window's width of 40, so
  // closing must put back whatever was drawn out there too.
  Screen a{.row = 3, .col = 5, .height = 10, .width = 40, .colour = 0x1F,
           .items = {box(1, 1, 10, 40, DOUBLE), box(3, 30, 5, 12, SINGLE, 0x70).shadowed(),
                     text(2, 3, "A window"), entry(4, 3, v, pic_text(8))}};
  Screen b{.height = 6, .width = 30, .colour = 0x4F, .items = {box(1, 1, 6, 30), text(2, 2, "B")}};
  Screen c{.row = 20, .col = 60, .height = 6, .width = 21, .colour = 0x70, .items = {box(1, 1, 6, 21)}};
  OPEN_SCREEN(a);
  const auto with_a = snapshot();
  OPEN_SCREEN(b);
  const auto with_b = snapshot();
  OPEN_SCREEN(c);  // reaches the bottom-right corner
  // Guards the next comparison: if opening the third window changed nothing, finding the same
  // picture after closing it would prove nothing.
  EXPECT_NE(snapshot(), with_b);
  CLOSE_SCREEN(c);
  EXPECT_EQ(snapshot(), with_b);
  CLOSE_SCREEN(b);
  EXPECT_EQ(snapshot(), with_a);
  CLOSE_SCREEN(a);
  EXPECT_EQ(snapshot(), before);
}

TEST_F(screenWindows, ShadowDimsWhatLiesBelowAndRight) {
  Screen a{.row = 3, .col = 5, .height = 10, .width = 40, .colour = 0x1F,
           .items = {box(2, 2, 4, 10, SINGLE, 0x70).shadowed()}};
  OPEN_SCREEN(a);
  // Box at rows 4..7, columns 6..15: the shadow is column 16..17 and row 8.
  EXPECT_EQ(screen::attr_at(5, 16), 0x08);
  // 0x08 is dark grey on black; it takes the place of the window's own 0x1F in the shadow, while
  // the box keeps its 0x70.
  EXPECT_EQ(screen::attr_at(8, 10), 0x08);
  EXPECT_EQ(screen::attr_at(5, 10), 0x70);
}

// The repeat asks for 3 rows and 2 columns, 2 rows and 10 columns apart, starting where the text
// item stands: rows 5, 7, 9 and columns 5, 15. Row 11 would be a fourth row and must stay blank.
TEST_F(screenWindows, RepeatDrawsTheNextItemInAGrid) {
  Screen s{.row = 1, .col = 1, .height = 25, .width = 80,
           .items = {repeat(3, 2, 2, 10), text(5, 5, "x")}};
  OPEN_SCREEN(s);
  for (int r : {5, 7, 9})
    for (int c : {5, 15}) EXPECT_EQ(screen::char_at(r, c), 'x') << r << "," << c;
  EXPECT_EQ(screen::char_at(11, 5), ' ');
}

TEST_F(screenWindows, DisplayFieldsRedrawFromTheirVariables) {
  Text<30> message;
  message = "Record will be Added";
  Screen s{.row = 1, .col = 1, .height = 5, .width = 40, .items = {display(2, 3, message, pic_text(30))}};
  OPEN_SCREEN(s);
  EXPECT_EQ(screen::text_at(2, 3, 20), "Record will be Added");
  // The item is tied to the variable, not to the text it had at opening, so DISPLAY() picks up the
  // new value. The longer text also shows that the drawn length follows it.
  message = "Record will be Changed";
  DISPLAY();
  EXPECT_EQ(screen::text_at(2, 3, 22), "Record will be Changed");
}

// The menu: 1 Apple, 2 Banana, 3 Avocado, 4 " Aside" (begins with a blank), 5 Cherry.
struct LetterCase {
  // Item numbers count from 1, here and in the expected highlight.
  int start;
  const char* letters;
  int highlighted;
  int beeps;
};

class screenMenuLetters : public ScreenTest, public ::testing::WithParamInterface<LetterCase> {};

TEST_P(screenMenuLetters, LetterMovesToTheNextItemWithIt) {
  const auto& c = GetParam();
  Screen s{.row = 1, .col = 1, .height = 10, .width = 30,
           .items = {menu({choice(2, 3, "Apple"), choice(3, 3, "Banana"), choice(4, 3, "Avocado"),
                           choice(5, 3, " Aside"), choice(6, 3, "Cherry")})}};
  // The menu is the screen's first item, and its highlight is set before opening so that the
  // search starts from the case's item.
  s.items[0].highlighted = c.start;
  OPEN_SCREEN(s);
  screen::script({c.letters, ENTER});
  ACCEPT();
  EXPECT_EQ(CHOICE(), c.highlighted) << "from " << c.start << " typing " << c.letters;
  EXPECT_EQ(screen::beep_count(), c.beeps);
}

// Tracing "aa" from item 1: the first letter moves to 3; the second passes " Aside", whose first
// character is a blank, and Cherry, then wraps to 1.
INSTANTIATE_TEST_SUITE_P(Rule, screenMenuLetters,
                         ::testing::Values(LetterCase{1, "a", 3, 0},   // the next one after
                                           LetterCase{3, "a", 1, 0},   // wraps, " Aside" passed
                                           LetterCase{1, "aa", 1, 0},  // repeated letter steps
                                           LetterCase{2, "b", 2, 0},   // itself, tried last
                                           LetterCase{2, "z", 2, 1},   // none: beep, stays
                                           LetterCase{5, "A", 1, 0},   // case ignored
                                           LetterCase{1, "c", 5, 0})); // passes the blank one

// The script holds no ENTER: the letter alone must complete the menu, and KEYCODE() then reports
// that letter.
TEST_F(screenMenus, ActivateOnLetterEndsAcceptAtOnce) {
  Screen s{.row = 1, .col = 1, .height = 10, .width = 40,
           .items = {menu({choice(2, 5, "Screen"), choice(2, 15, "Printer"), choice(2, 25, "Disk")},
                          MenuStyle{.activate_on_letter = true})}};
  OPEN_SCREEN(s);
  screen::script({"p"});
  ACCEPT();
  EXPECT_EQ(CHOICE(), 2);
  EXPECT_EQ(KEYCODE(), 'p');
}

TEST_F(screenMenus, ShownLettersAndHighlight) {
  Screen s{.row = 1, .col = 1, .height = 25, .width = 80, .colour = 0x1B,
           .items = {menu({choice(7, 7, "Company Setup"), choice(8, 7, "Salespeople")},
                          MenuStyle{.show_letters = true})}};
  OPEN_SCREEN(s);
  // The letter and its dash occupy the two columns before the item, so a choice at column 7 has
  // its letter at column 5.
  EXPECT_EQ(screen::text_at(7, 5, 15), "C-Company Setup");
  EXPECT_EQ(screen::text_at(8, 5, 13), "S-Salespeople");
  EXPECT_EQ(screen::attr_at(7, 7), 0x70);  // the highlighted item
  EXPECT_EQ(screen::attr_at(8, 7), 0x1B);
  // The highlight begins at the item's own column: even on the highlighted row the letter keeps
  // its separate colour.
  EXPECT_EQ(screen::attr_at(7, 5), 0x1E);  // the letter
}

// Up and down stay within a column and wrap: from 2 down goes to 5, although 4 is on a nearer row.
// Left and right look for the nearest row in the other column; from 4 on row 10, items 2 and 5 are
// both two rows away and the upper wins. Right from the last column wraps to the first.
TEST_F(screenMenus, ArrowsMoveToTheNearestItemBetweenColumns) {
  // Two columns as on the main menu: 1 (7,7) 2 (8,7) 3 (8,27) 4 (10,27) 5 (12,7)
  Screen s{.row = 1, .col = 1, .height = 25, .width = 80,
           .items = {menu({choice(7, 7, "Company Setup"), choice(8, 7, "Salespeople"),
                           choice(8, 27, "Vendor"), choice(10, 27, "Sales Order"),
                           choice(12, 7, "Items")})}};
  struct Move {
    int from, key, to;
  };
  for (Move m : {Move{1, DOWN, 2}, Move{2, RIGHT, 3}, Move{3, DOWN, 4}, Move{4, LEFT, 2},
                 Move{2, DOWN, 5}, Move{5, DOWN, 1}, Move{1, UP, 5}, Move{3, RIGHT, 2}}) {
    s.items[0].highlighted = m.from;
    OPEN_SCREEN(s);
    screen::script({m.key, ENTER});
    ACCEPT();
    EXPECT_EQ(CHOICE(), m.to) << "from " << m.from << " with " << key_name(m.key);
    CLOSE_SCREEN(s);
  }
}

// One ESC is scripted but two ACCEPT() calls return. The invisible fields wait for no key of their
// own: each completes at once with ESC still as the key code, so control steps back from 3 to 2
// and then to 1.
TEST_F(screenMenus, EscOnTheMenuGoesBackThroughTheInvisibleFields) {
  // As on the main menu: two invisible fields, then the menu.
  Screen s{.row = 1, .col = 1, .height = 25, .width = 80,
           .items = {entry(25, 80), entry(25, 80), menu({choice(7, 7, "Company Setup")})}};
  OPEN_SCREEN(s);
  SELECT(3);
  screen::script({ESC});
  EXPECT_EQ(ACCEPT(), 2);
  EXPECT_EQ(KEYCODE(), ESC);
  EXPECT_EQ(ACCEPT(), 1);
  EXPECT_EQ(KEYCODE(), ESC);
}

TEST_F(screenReference, WhatTheIdleProcedureShowsDoesNotMoveIt) {
  // The clock writes on row 2 whenever it runs; a window opened afterwards still goes beside
  // the area the procedure itself wrote last.
  IDLE([] { SHOW(2, 69, "12:00AM"); }, 0);
  SHOW(22, 1, "abc");
  screen::script({'x'});
  ASK();
  // Called without arguments, this takes the idle procedure away, so it no longer runs once the
  // window is being opened.
  IDLE();
  Screen w{.height = 10, .width = 20, .items = {box(1, 1, 10, 20)}};
  OPEN_SCREEN(w);
  // Had the clock's text at row 2, columns 69..75 become the reference, the window would have
  // landed at (3, 50) instead.
  EXPECT_EQ(corner(), std::make_pair(12, 4));
  // Shows that the idle procedure really ran; without this the placement check could pass with the
  // clock never drawn.
  EXPECT_EQ(screen::text_at(2, 69, 7), "12:00AM");
}
