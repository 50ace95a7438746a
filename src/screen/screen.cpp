// Windows and the operations that do not wait for keys: opening and closing screens, drawing
// items, moving fields to and from their variables, output at absolute positions, colours,
// cursor, sound and alerted keys.
#include "screen/screen.h"

#include <algorithm>
#include <stdexcept>

#include "screen/internal.h"

namespace tillmora {
namespace screen {
namespace {

// The one shared state behind the functions here: the stack of open windows, the reference area,
// alerted keys, colour override, cursor and sound switch. The stack holds bare pointers, so a
// Screen has to stay alive and in place while it is open.
Layer g_layer;

// A range counts as one entry, however many keys it covers.
constexpr std::size_t kMaxAlerts = 16;

// Decides which items get a field number. open_window, draw_items and Field::number_on all count
// with it in declaration order; if one of them counted differently, a number would reach another
// field's state.
bool numbered(Item::Kind k) {
  return k == Item::Kind::Entry || k == Item::Kind::Pause || k == Item::Kind::List ||
         k == Item::Kind::Menu;
}

// Both positions count from 1, hence the minus one: item row 3 in a window whose top is 5 lands on
// screen row 7.
int abs_row(const Screen& s, int r) { return s.state.top + r - 1; }
int abs_col(const Screen& s, int c) { return s.state.left + c - 1; }

// The top-left corner of an unpositioned window of h x w beside the reference area.
std::pair<int, int> place(int h, int w, const Area& a) {
  int top, left;
  // Below the area is preferred, then above it, then centred. On 25 rows, a height of 10 beside
  // row 10 gives rows 11 to 20; beside row 20 it no longer fits below and takes rows 10 to 19.
  if (a.row + h <= ROWS)
    top = a.row + 1;
  else if (a.row - h >= 1)
    top = a.row - h;
  else
    top = (ROWS - h) / 2 + 1;
  // To the right the window starts just past the area; otherwise its right edge is put on the
  // area's first column. With 80 columns, w = 20 and an area at column 70 of width 8, the right
  // side would end at 97, so the window takes columns 51 to 70.
  if (a.col + a.width + w - 1 <= COLS)
    left = a.col + a.width;
  else if (a.col - w + 1 >= 1)
    left = a.col - w + 1;
  else
    left = (COLS - w) / 2 + 1;
  return {top, left};
}

void draw_menu(Screen& s, const Item& it) {
  const unsigned char base = item_colour(s, it);
  const unsigned char hi =
      it.style.highlight >= 0 ? static_cast<unsigned char>(it.style.highlight) : highlight_for(base);
  // Without a colour of its own the letter keeps the item's background and turns yellow, or white
  // where the item's text is yellow already: 0x17 gives 0x1E, 0x1E gives 0x1F.
  unsigned char letter = static_cast<unsigned char>(
      it.style.letter_colour >= 0 ? it.style.letter_colour
                                  : (base & 0xF0) | ((base & 0x0F) == 0x0E ? 0x0F : 0x0E));
  for (std::size_t i = 0; i < it.choices.size(); ++i) {
    const MenuChoice& c = it.choices[i];
    int r = abs_row(s, c.row), col = abs_col(s, c.col);
    // highlighted counts from 1, the loop index from 0.
    bool on = static_cast<int>(i) + 1 == it.highlighted;
    put_text(r, col, c.text, on ? hi : base);
    if (it.style.show_letters && !c.text.empty() && c.text[0] != ' ') {
      put_char(r, col - 2, static_cast<unsigned char>(c.text[0]), letter);
      put_char(r, col - 1, '-', base);
    }
  }
}

// Draws a non-numbered item (or a repeated copy of it) with its corner moved by dr, dc.
void draw_plain(Screen& s, const Item& it, int dr, int dc) {
  const unsigned char colour = item_colour(s, it);
  const int r = abs_row(s, it.row) + dr, c = abs_col(s, it.col) + dc;
  switch (it.kind) {
    case Item::Kind::Box:
      // The inside is filled only for a box with its own colour, and only when the frame leaves an
      // inside: a 5 x 20 box fills 3 x 18 cells. The fill covers what is already there, so items
      // inside such a box must be declared after it.
      if (it.colour >= 0 && it.height > 2 && it.width > 2)
        fill(r + 1, c + 1, it.height - 2, it.width - 2, ' ', colour);
      draw_frame(r, c, it.height, it.width, it.frame, colour);
      if (it.shadow) draw_shadow(r, c, it.height, it.width);
      break;
    case Item::Kind::Text: put_text(r, c, it.text, colour); break;
    case Item::Kind::Display: put_text(r, c, format_value(it.pic, it.var.get()), colour); break;
    default: break;
  }
}

// Draws in declaration order, so later items lie over earlier ones. The field counter has to step
// exactly as open_window filled state.fields, since draw_field indexes that list.
void draw_items(Screen& s) {
  int field = 0;
  for (std::size_t i = 0; i < s.items.size(); ++i) {
    const Item& it = s.items[i];
    if (numbered(it.kind)) {
      draw_field(s, ++field, false);
      continue;
    }
    if (it.kind == Item::Kind::Repeat) {
      // A repeat applies to the one item after it, which the ++i below consumes; as the last item
      // it has nothing to copy.
      if (i + 1 >= s.items.size()) break;
      const Item& next = s.items[++i];
      // A numbered item is drawn once even after a repeat, because it has a single number and a
      // single state.
      if (numbered(next.kind)) {
        draw_field(s, ++field, false);
        continue;
      }
      // A count below 1 still gives one copy. Three rows with a row_step of 2 are drawn at offsets
      // 0, 2 and 4.
      for (int r = 0; r < std::max(it.height, 1); ++r)
        for (int c = 0; c < std::max(it.width, 1); ++c)
          draw_plain(s, next, r * it.row_step, c * it.col_step);
      continue;
    }
    draw_plain(s, it, 0, 0);
  }
}

// Everything the window draws on: its rectangle and the shadows of its boxes.
void extent(const Screen& s, int& r0, int& c0, int& r1, int& c1) {
  r0 = s.state.top;
  c0 = s.state.left;
  r1 = r0 + s.height - 1;
  c1 = c0 + s.width - 1;
  for (const Item& it : s.items) {
    if (it.kind != Item::Kind::Box || !it.shadow) continue;
    // A shadow reaches one row below and two columns right of its box. A box on screen rows 3 to 7
    // extends the area to row 8; without this, closing the window would leave the shadow behind.
    r1 = std::max(r1, abs_row(s, it.row) + it.height);
    c1 = std::max(c1, abs_col(s, it.col) + it.width + 1);
  }
}

void open_window(Screen& s) {
  // Reopening an open screen closes it first, so its old cells are put back before new ones are
  // saved and it is not on the stack twice.
  if (s.state.open) CLOSE_SCREEN(s);
  Layer& L = layer();
  auto& st = s.state;
  if (s.row > 0 && s.col > 0) {
    st.top = s.row;
    st.left = s.col;
  } else {
    auto [t, l] = place(s.height, s.width, L.reference);
    // A screen may fix just one coordinate; the other still comes from place().
    st.top = s.row > 0 ? s.row : t;
    st.left = s.col > 0 ? s.col : l;
  }
  int r0, c0, r1, c1;
  extent(s, r0, c0, r1, c1);
  // Must come before the fill and the drawing, because close_window puts these cells back. It
  // needs top and left already set, as extent() works from them.
  st.saved = save_rect(r0, c0, r1 - r0 + 1, c1 - c0 + 1);
  st.fields.clear();
  for (std::size_t i = 0; i < s.items.size(); ++i)
    if (numbered(s.items[i].kind)) st.fields.push_back(FieldState{static_cast<int>(i), "", false});
  // Runs once the whole field list is built, since load_field finds its item through that list.
  // Each opening therefore shows the variables' present values.
  for (int f = 1; f <= static_cast<int>(st.fields.size()); ++f) load_field(s, f);
  st.current = 1;
  st.backward = false;
  st.open = true;
  fill(st.top, st.left, s.height, s.width, ' ', static_cast<unsigned char>(s.colour));
  draw_items(s);
  // From here on this is the current screen, the one that SELECT, DISPLAY and UPDATE act on.
  L.stack.push_back(&s);
}

void close_window(Screen& s) {
  // A second close does nothing, so a ScreenGuard may follow an explicit CLOSE_SCREEN.
  if (!s.state.open) return;
  // Puts back the cells as they were at opening, so overlapping windows have to be closed in the
  // reverse order of opening.
  restore_rect(s.state.saved);
  s.state.open = false;
  auto& st = layer().stack;
  st.erase(std::remove(st.begin(), st.end(), &s), st.end());
}

// Calls f for each field number in the range on the current screen. The ends are swapped before
// they are clipped: 9 to 2 on a screen of five fields visits 2 to 5. A range wholly outside, or a
// screen without fields, visits none.
template <typename F>
void for_fields(int first, int last, F f) {
  Screen* s = current_screen();
  if (!s) return;
  if (first > last) std::swap(first, last);
  first = std::max(first, 1);
  last = std::min(last, static_cast<int>(s->state.fields.size()));
  for (int n = first; n <= last; ++n) f(*s, n);
}

}  // namespace

Layer& layer() { return g_layer; }

void reset_layer() {
  // Has to run before the stack is dropped. Screens marked closed here are left alone by a later
  // CLOSE_SCREEN or guard, which would otherwise restore old cells over the cleared screen.
  for (Screen* s : g_layer.stack) s->state.open = false;
  g_layer = Layer{};
  clear_all();
}

Screen* current_screen() { return g_layer.stack.empty() ? nullptr : g_layer.stack.back(); }

unsigned char current_colour() {
  if (g_layer.colour_override >= 0) return static_cast<unsigned char>(g_layer.colour_override);
  Screen* s = current_screen();
  return s ? static_cast<unsigned char>(s->colour) : 0x07;
}

unsigned char item_colour(const Screen& s, const Item& it) {
  return static_cast<unsigned char>(it.colour >= 0 ? it.colour : s.colour);
}

unsigned char highlight_for(unsigned char window) {
  // The mask drops the blink bit, so 0x70 and 0xF0 both count as a white background and get 0x1F;
  // other backgrounds get 0x70.
  return ((window >> 4) & 7) == 7 ? 0x1F : 0x70;
}

unsigned char item_highlight(const Screen& s, const Item& it) {
  return it.colour2 >= 0 ? static_cast<unsigned char>(it.colour2) : highlight_for(item_colour(s, it));
}

// Field numbers start at 1 and are not checked here: callers pass 1 to fields.size(), on a screen
// whose field list open_window has built.
Item& field_item(Screen& s, int field) {
  return s.items[static_cast<std::size_t>(s.state.fields[static_cast<std::size_t>(field - 1)].item)];
}

// Takes the variable's value afresh and drops text typed but not yet stored.
void load_field(Screen& s, int field) {
  FieldState& fs = s.state.fields[static_cast<std::size_t>(field - 1)];
  const Item& it = field_item(s, field);
  fs.shown = it.kind == Item::Kind::Entry && !it.pic.none() ? format_value(it.pic, it.var.get()) : "";
  fs.dirty = false;
}

// Draws an entry from its shown text, not from the variable, so a changed variable appears only
// after load_field.
void draw_field(Screen& s, int field, bool editing) {
  FieldState& fs = s.state.fields[static_cast<std::size_t>(field - 1)];
  Item& it = field_item(s, field);
  const unsigned char base = item_colour(s, it), hi = item_highlight(s, it);
  const int r = abs_row(s, it.row), c = abs_col(s, it.col);
  switch (it.kind) {
    case Item::Kind::Entry:
      if (!it.pic.none()) put_text(r, c, fs.shown, editing ? hi : base);
      break;
    case Item::Kind::Pause: put_text(r, c, it.text, editing ? hi : base); break;
    case Item::Kind::Menu: draw_menu(s, it); break;
    case Item::Kind::List:
      if (editing && it.bar) {
        // With lines = 2, current = 3 puts the bar four screen rows below the list's first. A
        // current of 0 counts as the first row.
        int row = r + (std::max(it.bar->current, 1) - 1) * it.lines;
        paint(row, c, it.lines, it.width, hi);
      }
      break;
    default: break;
  }
}

// Returns true also when there is nothing to store. On refusal the variable, the typed text and
// the dirty mark stay as they were, and the caller decides what follows; UPDATE goes back to the
// variable's value.
bool store_field(Screen& s, int field) {
  FieldState& fs = s.state.fields[static_cast<std::size_t>(field - 1)];
  const Item& it = field_item(s, field);
  if (it.kind != Item::Kind::Entry || it.pic.none() || !fs.dirty) return true;
  Value v;
  if (!parse_value(it.pic, fs.shown, v) || !it.var.takes(v)) {
    beep_now();
    return false;
  }
  it.var.set(v);
  // Shows the stored value in the picture's own form and clears the dirty mark.
  load_field(s, field);
  return true;
}

void set_reference(int row, int col, int width) { g_layer.reference = Area{row, col, width}; }

// Only records the cursor; flush() hands it to the backend together with the cells.
void show_cursor(const CursorState& c) { g_layer.shown_cursor = c; }

void flush() { backend().present(cells(), g_layer.shown_cursor); }

void beep_now() { BEEP(); }

bool alerted(int key) {
  for (auto [lo, hi] : g_layer.alerts)
    if (key >= lo && key <= hi) return true;
  return false;
}

void open_overlay(Screen& s) {
  // The layer's own windows are always positioned, so the reference area is not needed.
  open_window(s);
}
void close_overlay(Screen& s) { close_window(s); }

}  // namespace screen

using screen::layer;

// ---- builders

Item&& Item::topic(std::string_view help_topic) && {
  help = std::string(help_topic);
  // Returns the same temporary, so calls can be chained, but the result must be copied or moved
  // into an Item within that expression.
  return std::move(*this);
}
Item&& Item::colours(int normal, int edited) && {
  colour = normal;
  colour2 = edited;
  return std::move(*this);
}
Item&& Item::shadowed() && {
  shadow = true;
  return std::move(*this);
}
Item&& Item::named(const FieldTag& field_tag) && {
  // Keeps the address, so the tag must outlive the item, and two tags with equal text are still
  // different names.
  tag = &field_tag;
  return std::move(*this);
}

int Field::number_on(const Screen& s) const {
  // A plain number is returned unchecked; SELECT and for_fields do the range check.
  if (!named()) return number_;
  int number = 0, found = 0;
  for (const Item& it : s.items) {
    if (!screen::numbered(it.kind)) continue;
    ++number;
    // Only an entry counts by its variable, so a pause or menu needs a tag. name_ is not null
    // here, so items without a tag or a bound variable cannot match.
    const bool named_here = it.tag == name_ || (it.kind == Item::Kind::Entry && it.var.address() == name_);
    if (!named_here) continue;
    // The search goes on after the first match in order to find a second one.
    if (found != 0) throw std::logic_error(std::string("two fields have one name: ") + (what_ ? what_ : "a variable"));
    found = number;
  }
  if (found == 0) throw std::logic_error(std::string("no field has the name: ") + (what_ ? what_ : "a variable"));
  return found;
}

Item box(int row, int col, int height, int width, Frame frame, int colour) {
  return Item{.kind = Item::Kind::Box, .row = row, .col = col, .height = height, .width = width,
              .colour = colour, .frame = frame};
}
Item text(int row, int col, std::string_view utf8, int colour) {
  return Item{.kind = Item::Kind::Text, .row = row, .col = col, .colour = colour,
              .text = screen::from_utf8(utf8)};
}
Item repeat(int rows, int cols, int row_step, int col_step) {
  return Item{.kind = Item::Kind::Repeat, .height = rows, .width = cols, .row_step = row_step,
              .col_step = col_step};
}
Item display(int row, int col, Var var, Picture pic, int colour) {
  return Item{.kind = Item::Kind::Display, .row = row, .col = col, .colour = colour, .var = var,
              .pic = std::move(pic)};
}
Item entry(int row, int col, Var var, Picture pic, int options, std::string_view help) {
  return Item{.kind = Item::Kind::Entry, .row = row, .col = col, .var = var, .pic = std::move(pic),
              .options = options, .help = std::string(help)};
}
Item entry(int row, int col) { return Item{.kind = Item::Kind::Entry, .row = row, .col = col}; }
Item pause(int row, int col, std::string_view utf8_prompt, int colour) {
  return Item{.kind = Item::Kind::Pause, .row = row, .col = col, .colour = colour,
              .text = screen::from_utf8(utf8_prompt)};
}
Item list(int row, int col, int width, int rows, int lines_per_row, ListBar& bar) {
  // Keeps a pointer to the caller's bar, which must outlive the item. At least one line per row
  // keeps the bar visible.
  return Item{.kind = Item::Kind::List, .row = row, .col = col, .height = rows, .width = width,
              .lines = std::max(lines_per_row, 1), .bar = &bar};
}
MenuChoice choice(int row, int col, std::string_view utf8) {
  return MenuChoice{row, col, screen::from_utf8(utf8)};
}
Item menu(std::vector<MenuChoice> choices, MenuStyle style) {
  return Item{.kind = Item::Kind::Menu, .choices = std::move(choices), .style = style};
}

// ---- operations

void OPEN_SCREEN(Screen& s) {
  screen::open_window(s);
  screen::flush();
}

void CLOSE_SCREEN(Screen& s) { screen::close_window(s); }

int KEYCODE() { return layer().keycode; }
int FIELD() { return layer().field; }
int CHOICE() { return layer().choice; }

bool field_is(Field name) {
  Screen* s = screen::current_screen();
  return s && FIELD() == name.number_on(*s);
}

int LASTFIELD() {
  Screen* s = screen::current_screen();
  return s ? static_cast<int>(s->state.fields.size()) : 0;
}

void SELECT(Field name) {
  Screen* s = screen::current_screen();
  if (!s) return;
  const int field = name.number_on(*s);
  // A number outside the screen's fields leaves the selection as it is, whereas an unknown name
  // has already thrown in number_on.
  if (field < 1 || field > static_cast<int>(s->state.fields.size())) return;
  s->state.current = field;
  s->state.backward = false;
}
void SELECT() { SELECT(1); }

// Reloads from the variables, so typed text not yet moved by UPDATE is lost.
void DISPLAY(int first, int last) {
  screen::for_fields(first, last, [](Screen& s, int f) {
    screen::load_field(s, f);
    screen::draw_field(s, f, false);
  });
}
void DISPLAY(Field name) {
  Screen* s = screen::current_screen();
  if (!s) return;
  const int field = name.number_on(*s);
  DISPLAY(field, field);
}
void DISPLAY() {
  Screen* s = screen::current_screen();
  if (!s) return;
  DISPLAY(1, LASTFIELD());
  // Display fields have no number: they are redrawn with all fields.
  for (std::size_t i = 0; i < s->items.size(); ++i) {
    const Item& it = s->items[i];
    if (it.kind != Item::Kind::Display) continue;
    bool repeated = i > 0 && s->items[i - 1].kind == Item::Kind::Repeat;
    if (!repeated) {
      screen::draw_plain(*s, it, 0, 0);
      continue;
    }
    const Item& rp = s->items[i - 1];
    // The same offsets as in draw_items, so the copies land on those drawn at opening.
    for (int r = 0; r < std::max(rp.height, 1); ++r)
      for (int c = 0; c < std::max(rp.width, 1); ++c)
        screen::draw_plain(*s, it, r * rp.row_step, c * rp.col_step);
  }
}

void UPDATE(int first, int last) {
  screen::for_fields(first, last, [](Screen& s, int f) {
    // An untouched field keeps its variable exactly: only typed text is read back.
    if (!screen::store_field(s, f)) {
      screen::load_field(s, f);
      screen::draw_field(s, f, false);
    }
  });
}
void UPDATE(int field) { UPDATE(field, field); }
void UPDATE() { UPDATE(1, LASTFIELD()); }

void ALERT(int key) { ALERT(key, key); }
void ALERT(int first, int last) {
  auto& a = layer().alerts;
  if (a.size() >= screen::kMaxAlerts) return;
  // alerted() relies on the lower key coming first.
  if (first > last) std::swap(first, last);
  a.emplace_back(first, last);
}
void ALERT() { layer().alerts.clear(); }

void SHOW(int row, int col, std::string_view cp437) {
  screen::put_text(row, col, cp437, screen::current_colour());
  // An unpositioned window opened next is placed beside this text. Code page 437 has one byte per
  // character, so the size is the width in columns.
  screen::set_reference(row, col, static_cast<int>(cp437.size()));
}
void SHOW(int row, int col, const Value& value, const Picture& pic) {
  SHOW(row, col, format_value(pic, value));
}

void BLANK(int row, int col, int rows, int cols) {
  screen::fill(row, col, rows, cols, ' ', screen::current_colour());
  screen::set_reference(row, col, cols);
}
void BLANK() { BLANK(1, 1, screen::ROWS, screen::COLS); }

void SCROLL(int row, int col, int rows, int cols, int count) {
  screen::scroll_rect(row, col, rows, cols, count, screen::current_colour());
  screen::set_reference(row, col, cols);
}

// Holds until SET_COLOURS() is called, whichever windows open or close. It colours SHOW, BLANK and
// SCROLL; items keep their own or their window's colour.
void SET_COLOURS(int foreground, int background) {
  bool blink = (foreground & 0x10) || (background & 0x08);
  // Foreground in the low four bits, background in the next three, blink on top: foreground 0x1E
  // on background 1 gives 0x9E.
  layer().colour_override = (foreground & 0x0F) | ((background & 0x07) << 4) | (blink ? 0x80 : 0);
}
void SET_COLOURS() { layer().colour_override = -1; }

void SETCURSOR(int row, int col) {
  layer().cursor = screen::CursorState{row, col, true, false};
  screen::show_cursor(layer().cursor);
}
void SETCURSOR() {
  layer().cursor.visible = false;
  screen::show_cursor(layer().cursor);
}

void BEEP() { BEEP(150, 16); }
void BEEP(int frequency, int hundredths) {
  auto& L = layer();
  // A negative frequency is a switch, not a tone: BEEP(-1, 0) turns sound off and BEEP(-1, 1)
  // turns it on. While it is off, beeps are neither sounded nor counted.
  if (frequency < 0) {
    L.sound = hundredths != 0;
    return;
  }
  if (!L.sound) return;
  ++L.beeps;
  screen::backend().beep(frequency, hundredths);
}

void message_window(const std::vector<std::string>& lines, int colour) {
  int width = 0;
  for (const auto& l : lines) width = std::max(width, static_cast<int>(l.size()));
  // Six more columns for the frame and two blanks on each side: a longest line of 10 gives width
  // 16, with the text in columns 4 to 13.
  width = std::min(width + 6, screen::COLS);
  const int height = std::min(static_cast<int>(lines.size()) + 2, screen::ROWS);
  Screen w{.row = (screen::ROWS - height) / 2 + 1, .col = (screen::COLS - width) / 2 + 1, .height = height,
           .width = width, .colour = colour};
  w.items.push_back(box(1, 1, height, width, DOUBLE));
  // Stops before the bottom frame row, so on 25 rows at most 23 lines are shown and the rest are
  // left out.
  for (std::size_t i = 0; i < lines.size() && static_cast<int>(i) + 2 < height; ++i) {
    // Made with an empty text and filled afterwards, because text() would convert the line from
    // UTF-8.
    Item line = text(static_cast<int>(i) + 2, 4, "");
    line.text = lines[i];  // already code page 437
    w.items.push_back(std::move(line));
  }
  // Declared after w and so destroyed before it: the window closes while its Screen still exists,
  // also when ASK() throws.
  OpenScreen shown(w);
  SETCURSOR();
  ASK();
}

}  // namespace tillmora
