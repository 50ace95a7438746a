// The test backend: the cells stay in memory (read them with row_text, attr_at, ... of
// screen/cells.h) and the keys come from a script. When the script runs out while the program
// waits for a key, ScriptExhausted is thrown, so that a test never hangs.
#pragma once
#include <cstddef>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>

#include "screen/backend.h"

namespace tillmora::screen {

struct ScriptExhausted {
  std::string what() const { return "the key script ran out while the program waited for a key"; }
};

// One step of a script: a key code, or a string typed as one burst of printable characters
// (UTF-8; a character that code page 437 lacks arrives as such, and beeps).
struct Step {
  Step(int key) : key(key) {}
  Step(const char* typed) : key(-1), typed(typed) {}
  Step(std::string_view typed) : key(-1), typed(typed) {}
  int key;
  std::string typed;
};

// Each key is a burst of its own; KEYBOARD() is true only inside a burst (the rest of a typed
// string), so a locator's search runs after the last character as it does for a real operator.
void push_key(int code);
void type(std::string_view utf8);
void script(std::initializer_list<Step> steps);
// Ctrl-Break at this point of the script.
void push_break();
// Runs a check when the script reaches this point (while the program waits for the next key).
void push_action(std::function<void()> fn);
std::size_t keys_left();
void clear_script();

// Beeps that sounded since use_memory_backend().
int beep_count();
CursorState cursor();

}  // namespace tillmora::screen
