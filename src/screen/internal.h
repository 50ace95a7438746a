// State and helpers shared by the parts of the screen layer (windows, ACCEPT, input, help,
// stop message). Not for procedures.
#pragma once
#include <chrono>
#include <deque>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "screen/backend.h"
#include "screen/screen.h"

namespace tillmora::screen {

struct Area {
  int row = 1, col = 1, width = 0;
};

struct Layer {
  std::vector<Screen*> stack;  // open screens, the current one last
  int keycode = 0, field = 0, choice = 0;
  std::vector<std::pair<int, int>> alerts;
  int colour_override = -1;  // SET_COLOURS
  CursorState cursor;        // SETCURSOR's cursor, shown outside field editing
  CursorState shown_cursor;  // what the backend shows now
  Area reference;            // where an unpositioned window is placed from
  bool sound = true;
  bool insert = false;  // the editing mode in force
  std::string help_file = "POS.HLP";
  int beeps = 0;  // beeps that sounded (the memory backend's count)

  std::function<void()> idle;
  std::chrono::milliseconds idle_every{0};
  std::chrono::steady_clock::time_point idle_last{};

  std::deque<Input> queue;  // keys read and not yet taken
  long last_burst = -1;
  bool in_stop = false;  // the stop message or help is up: no idle, no second stop
};

Layer& layer();
// Back to the start: no window, blank screen, nothing alerted or pending.
void reset_layer();

// The central wait for a key: drops the keyed files' read-ahead, shows the screen, runs the idle
// procedure, answers Ctrl-Break. Returns a key code (never NO_KEY or BREAK_KEY).
int next_key();
// The layer's own beep (silent while sound is off).
void beep_now();
bool alerted(int key);
void show_cursor(const CursorState& c);
// Opens and closes the layer's own windows (help, stop) without touching the procedures'
// reference area or current screen state.
void open_overlay(Screen& s);
void close_overlay(Screen& s);
// The colour of an item in its window, and its highlight (entry being edited, pause field, list
// bar): its own second colour, else black on white (bright white on blue in a white window).
unsigned char item_colour(const Screen& s, const Item& it);
unsigned char highlight_for(unsigned char window);
unsigned char item_highlight(const Screen& s, const Item& it);
// Redraws one numbered field from what it shows (not from its variable).
void draw_field(Screen& s, int field, bool editing);
// Moves a field's shown text into its variable when the operator typed it; false (and a beep)
// when the text is not a value of the picture.
bool store_field(Screen& s, int field);
// Formats a field's variable into what it shows.
void load_field(Screen& s, int field);
Item& field_item(Screen& s, int field);
void set_reference(int row, int col, int width);

}  // namespace tillmora::screen

namespace tillmora::screen {
// Called from the SIGINT handler: Ctrl-Break from outside the terminal.
void note_break_signal();
// Points the keyed files' hold wait at CHECK_BREAK.
void install_wait_hook();
}  // namespace tillmora::screen
