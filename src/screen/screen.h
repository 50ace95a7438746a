// Screens declared as data and the operations that drive them: windows with boxes, texts,
// display and entry fields, pause fields, a list field (the browse tables' highlight bar) and
// menus; ACCEPT with its field editing, alerted keys, help (F1) and the stop message.
// Rows and columns of items are relative to the window (row 1, column 1 = its corner); those of
// SHOW, BLANK, SCROLL and SETCURSOR are absolute screen positions (1..25, 1..80).
#pragma once
#include <concepts>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "screen/cells.h"
#include "screen/keys.h"
#include "screen/picture.h"

namespace tillmora {

using screen::Frame;
inline constexpr Frame SINGLE = Frame::Single;
inline constexpr Frame DOUBLE = Frame::Double;

// Entry options.
inline constexpr int REQUIRED = 0x01;
inline constexpr int UPPER = 0x02;
inline constexpr int WORDWRAP = 0x04;  // no effect: every entry field has one row
inline constexpr int NUMLOCK = 0x08;   // a terminal's keypad sends digits in any case
inline constexpr int AUTOCOMPLETE = 0x10;
inline constexpr int OVERWRITE = 0x20;
inline constexpr int INSERT = 0x40;

// The state of a browse table's highlight bar, owned by the table code: the bar moves between
// rows 1 and in_use by itself; the table reads and sets both between ACCEPTs.
struct ListBar {
  int current = 1;
  int in_use = 0;
};

struct MenuChoice {
  int row = 0, col = 0;
  std::string text;  // code page 437
};

struct MenuStyle {
  bool show_letters = false;        // the initial letter and a dash two columns left of each item
  bool activate_on_letter = false;  // a letter activates the item it reaches at once
  int highlight = -1;               // colour of the highlighted item (-1: black on white)
  int letter_colour = -1;           // colour of the shown letters (-1: yellow on the window's)
};

// The name of a field that edits no variable of its own (a pause field, a menu, an invisible
// entry, an entry of a plain int): the declaration gives it with `.named(tag)`, and the code that
// drives the screen names the field by it. `what` tells which field in a fault's message.
struct FieldTag {
  const char* what = "";
};

struct Item {
  enum class Kind { Box, Text, Repeat, Display, Entry, Pause, List, Menu };
  Kind kind = Kind::Text;
  int row = 1, col = 1;
  int height = 1, width = 1;  // box; list (width); repeat: rows and columns of copies
  int colour = -1;            // -1: the window's colour
  int colour2 = -1;           // entry while edited, pause and list bar, box frame type
  Frame frame = Frame::Single;
  bool shadow = false;
  std::string text;  // fixed text, pause prompt (code page 437)
  Var var;
  Picture pic;
  int options = 0;
  std::string help;
  int row_step = 0, col_step = 0;  // repeat
  int lines = 1;                   // list: screen lines per row
  ListBar* bar = nullptr;
  std::vector<MenuChoice> choices;
  MenuStyle style;
  int highlighted = 1;  // menu: kept between openings
  const FieldTag* tag = nullptr;

  // Builder touches: entry(...).topic("CSTCD").colours(0x1F, 0x70), box(...).shadowed(),
  // pause(...).named(tag).
  Item&& topic(std::string_view help_topic) &&;
  Item&& colours(int normal, int edited = -1) &&;
  Item&& shadowed() &&;
  Item&& named(const FieldTag& field_tag) &&;
};

// Item builders. Texts given here are UTF-8 source literals (converted to code page 437, so that
// "═" or the arrows "↑↓←→" can be written as they look).
Item box(int row, int col, int height, int width, Frame frame = Frame::Single, int colour = -1);
Item text(int row, int col, std::string_view utf8, int colour = -1);
Item repeat(int rows, int cols, int row_step, int col_step);
Item display(int row, int col, Var var, Picture pic, int colour = -1);
Item entry(int row, int col, Var var, Picture pic, int options = 0, std::string_view help = {});
// An entry field without a picture: invisible; ACCEPT returns at once when it becomes current.
Item entry(int row, int col);
Item pause(int row, int col, std::string_view utf8_prompt, int colour = -1);
Item list(int row, int col, int width, int rows, int lines_per_row, ListBar& bar);
MenuChoice choice(int row, int col, std::string_view utf8);
Item menu(std::vector<MenuChoice> choices, MenuStyle style = {});

namespace screen {
// The run-time state of an open screen, kept inside it by the layer.
struct FieldState {
  int item = 0;       // index in Screen::items
  std::string shown;  // the text the field shows
  bool dirty = false; // shown text typed by the operator and not yet moved into the variable
};
struct ScreenState {
  bool open = false;
  int top = 1, left = 1;  // the window's corner on the screen
  Saved saved;
  std::vector<FieldState> fields;
  int current = 1;
  bool backward = false;  // the current field was reached going back
};
}  // namespace screen

struct Screen {
  int row = 0, col = 0;  // 0: placed next to the reference area
  int height = 25, width = 80;
  int colour = 0x07;
  std::string help;
  std::vector<Item> items;
  screen::ScreenState state{};
};

// One field of a screen. Fields are numbered 1, 2, ... over the entries, pauses, lists and menus
// in declaration order; code names a field instead, so that adding or removing another field
// moves nothing: by the variable an entry edits, or by the tag the declaration gave the field
// (an entry of a plain int is named by a tag: an int is a number here). A number is taken only
// explicitly, by the engines and screen loops that walk a screen's fields in order.
class Field {
 public:
  explicit Field(int number) : number_(number) {}
  template <class V>
    requires(std::constructible_from<Var, V&> && !std::same_as<V, int>)
  Field(V& variable) : name_(Var(variable).address()) {}
  Field(const FieldTag& tag) : name_(&tag), what_(tag.what) {}

  bool named() const { return name_ != nullptr; }
  // The field's number on `s`. A name that no field of `s` has, or that two fields have, is a
  // fault of the declaration: it throws std::logic_error rather than reach another field.
  int number_on(const Screen& s) const;

 private:
  int number_ = 0;
  const void* name_ = nullptr;
  const char* what_ = nullptr;
};

// Screens.
void OPEN_SCREEN(Screen& s);
void CLOSE_SCREEN(Screen& s);

// Fields.
int ACCEPT();
int KEYCODE();
int FIELD();
// FIELD() is `field` of the current screen: how a screen loop names the field ACCEPT ended on.
bool field_is(Field field);
int LASTFIELD();
// A named field is looked up on the current screen. The numbered forms take an int and nothing
// that converts to one, so that a Long or decimal variable always names its field.
void SELECT(Field field);
template <std::same_as<int> Number>
void SELECT(Number field) {
  SELECT(Field(field));
}
void SELECT();
void DISPLAY();
void DISPLAY(Field field);
template <std::same_as<int> Number>
void DISPLAY(Number field) {
  DISPLAY(Field(field));
}
void DISPLAY(int first, int last);
void UPDATE();
void UPDATE(int field);
void UPDATE(int first, int last);
int CHOICE();
void ALERT(int key);
void ALERT(int first, int last);
void ALERT();

// Output at absolute positions.
void SHOW(int row, int col, const Value& value, const Picture& pic);
void SHOW(int row, int col, std::string_view cp437);
void BLANK(int row, int col, int rows, int cols);
void BLANK();
void SCROLL(int row, int col, int rows, int cols, int count);
void SET_COLOURS(int foreground, int background);
void SET_COLOURS();
void SETCURSOR(int row, int col);
void SETCURSOR();

// Keyboard and sound.
void BEEP();
void BEEP(int frequency, int hundredths);
int ASK();
bool KEYBOARD();
void IDLE(std::function<void()> proc, double seconds);
void IDLE(std::function<void()> proc);
void IDLE();

// Help and stop.
void HELP(std::string_view help_file);
void STOP(std::string_view message);

// Closes a screen when the scope that declared it is left, however it is left (a stop message
// that ends the program, a test's key script running out), so that the layer never keeps a window
// whose declaration is gone. Closing a screen that is not open does nothing.
class ScreenGuard {
 public:
  explicit ScreenGuard(Screen& s) : s_(&s) {}
  ~ScreenGuard() {
    if (s_) CLOSE_SCREEN(*s_);
  }
  ScreenGuard(const ScreenGuard&) = delete;
  ScreenGuard& operator=(const ScreenGuard&) = delete;

 private:
  Screen* s_ = nullptr;
};
// Opens a screen now and closes it when the scope is left.
class OpenScreen : public ScreenGuard {
 public:
  explicit OpenScreen(Screen& s) : ScreenGuard(s) { OPEN_SCREEN(s); }
};

// A framed message window, centred, with lines of code page 437 text; it waits for one key.
void message_window(const std::vector<std::string>& lines, int colour = 0x4F);

// The operator chose to end the program in a stop message: main() catches it and returns code.
struct ProgramExit {
  int code = 1;
};

// Ctrl-Break noted and not yet answered (the check reads keys already typed, keeping them).
bool BREAK_PENDING();
// Shows the "Ctrl-Break" stop message when one is pending.
void CHECK_BREAK();

namespace screen {
// The colour output goes in now: SET_COLOURS' or the current screen's.
unsigned char current_colour();
// The screen that is current (nullptr when none is open).
Screen* current_screen();
// Draws now what changed (a backend otherwise shows the cells when a key is awaited).
void flush();
// The help window for a topic, as F1 opens it.
void show_help(std::string_view topic);
// The help window's frame around other lines (code page 437, at most text_window_columns wide),
// titled `title` (" Help "), scrolled with the arrows, PgUp, PgDn, Home and End; Esc closes it,
// and Enter too when `enter_closes`. Nothing else changes.
void text_window(std::string_view title, const std::vector<std::string>& lines, bool enter_closes);
inline constexpr int text_window_columns = 62;
}  // namespace screen

}  // namespace tillmora
