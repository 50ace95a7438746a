// The interface between the screen layer and what shows its cells and delivers its keys: the
// terminal (ncursesw) for the program, the memory backend for tests. One backend is chosen at
// start; procedures never see it.
#pragma once
#include <deque>
#include <functional>
#include <memory>

#include "screen/cells.h"

namespace tillmora::screen {

// One thing the keyboard delivered.
struct Input {
  enum class Kind { Key, Break, Action };
  Kind kind = Kind::Key;
  int key = 0;
  // Inputs of one burst arrived together (a test script's typed string); -1 for a real
  // keyboard, where everything already read counts as type-ahead.
  long burst = -1;
  std::function<void()> action;  // a test's check, run when the script reaches it
};

class Backend {
 public:
  virtual ~Backend() = default;
  // Shows the cells and the cursor; a backend may skip what has not changed.
  virtual void present(const Cell* cells, const CursorState& cursor) = 0;
  // Appends what has already arrived, without waiting.
  virtual void poll(std::deque<Input>& queue) = 0;
  // Waits up to timeout_ms (negative: no limit) for input and appends it.
  virtual void wait(std::deque<Input>& queue, int timeout_ms) = 0;
  virtual void beep(int frequency, int hundredths) = 0;
  virtual bool is_memory() const { return false; }
  // Gives the terminal to another program and takes it back.
  virtual void suspend() {}
  virtual void resume() {}
};

struct TerminalOptions {
  int in_fd = 0;
  int out_fd = 1;
  const char* term = nullptr;  // terminal type; nullptr: $TERM
  bool key_reports = true;     // ask the terminal for modifyOtherKeys / CSI-u reports
  bool signals = true;         // catch SIGINT (Ctrl-Break from outside) and SIGWINCH
  int esc_delay_ms = -1;       // wait for the rest of an escape sequence; -1: tillmora.conf's esc_delay
};
// A terminal backend on the given descriptors (the benchmark uses /dev/null).
std::unique_ptr<Backend> make_terminal_backend(const TerminalOptions& opts);

// The program's choice, once at start. Both reset the layer (no window open, blank screen).
// The terminal backend throws std::runtime_error, before changing the terminal, when the terminal
// type is unknown or cannot show a full screen.
void use_terminal_backend();
void use_memory_backend();
// Ends the terminal properly (also called at exit); the memory backend needs nothing.
void shutdown_backend();
// Around running another program in the terminal (the file repair program).
void suspend_screen();
void resume_screen();

Backend& backend();
void set_backend(std::unique_ptr<Backend> b);

}  // namespace tillmora::screen
