// The wait for a key and everything that happens while the program waits: the idle procedure,
// Ctrl-Break, type-ahead, the keyed files' read-ahead being dropped.
#include <algorithm>
#include <cmath>
#include <csignal>

#include "files/keyed_file.h"
#include "screen/internal.h"

namespace tillmora {
namespace screen {
namespace {

volatile std::sig_atomic_t g_break_signal = 0;

bool is_break(const Input& in) {
  return in.kind == Input::Kind::Break || (in.kind == Input::Kind::Key && in.key == BREAK_KEY);
}

void run_idle(bool at_fetch) {
  Layer& L = layer();
  if (!L.idle || L.in_stop) return;
  auto now = std::chrono::steady_clock::now();
  bool due = backend().is_memory()
                 ? at_fetch
                 : L.idle_every.count() == 0 || now - L.idle_last >= L.idle_every;
  if (!due) return;
  L.idle_last = now;
  // An idle procedure runs whenever the clock says so: what it writes must not decide where the
  // procedure's next window opens.
  Area keep = L.reference;
  auto proc = L.idle;  // it may replace itself
  proc();
  L.reference = keep;
  files::end_reads();  // whatever it read, the wait for the key holds no other station back
}

int wait_ms() {
  const Layer& L = layer();
  if (!L.idle) return 250;
  if (L.idle_every.count() == 0) return 55;  // one clock tick
  auto left = L.idle_every - std::chrono::duration_cast<std::chrono::milliseconds>(
                                 std::chrono::steady_clock::now() - L.idle_last);
  return static_cast<int>(std::clamp<long>(left.count(), 10, 250));
}

void answer_break() { STOP("Ctrl-Break"); }

// A Ctrl-Break already typed (or signalled) is answered now. Keys typed before it stay for
// later: the stop message reads only what is typed after the break.
bool take_break() {
  Layer& L = layer();
  if (L.in_stop) return false;
  backend().poll(L.queue);
  bool found = g_break_signal != 0;
  g_break_signal = 0;
  std::deque<Input> before;
  // The memory backend's queue is the script of what comes later, not type-ahead: only a break
  // at its head has been "typed" already.
  auto end = backend().is_memory() ? L.queue.begin() + (L.queue.empty() ? 0 : 1) : L.queue.end();
  auto it = std::find_if(L.queue.begin(), end, is_break);
  if (it != end) {
    before.assign(std::make_move_iterator(L.queue.begin()), std::make_move_iterator(it));
    L.queue.erase(L.queue.begin(), it + 1);
    found = true;
  } else if (found) {
    before.swap(L.queue);
  }
  if (!found) return false;
  try {
    answer_break();
  } catch (...) {
    L.queue.insert(L.queue.begin(), std::make_move_iterator(before.begin()),
                   std::make_move_iterator(before.end()));
    throw;
  }
  L.queue.insert(L.queue.begin(), std::make_move_iterator(before.begin()),
                 std::make_move_iterator(before.end()));
  return true;
}

}  // namespace

void note_break_signal() { g_break_signal = 1; }

int next_key() {
  Layer& L = layer();
  files::on_key_wait();
  take_break();
  run_idle(true);
  for (;;) {
    backend().poll(L.queue);
    while (!L.queue.empty()) {
      Input in = std::move(L.queue.front());
      L.queue.pop_front();
      if (in.kind == Input::Kind::Action) {
        if (in.action) in.action();
        continue;
      }
      if (is_break(in)) {
        if (!L.in_stop) answer_break();
        continue;
      }
      if (in.key == NO_KEY) continue;
      if (in.key == UNMAPPED_KEY) {
        // A character code page 437 lacks (中, €) can go nowhere: the beep tells the operator,
        // wherever the program waits, as for any character a field refuses.
        beep_now();
        continue;
      }
      L.last_burst = in.burst;
      return in.key;
    }
    if (g_break_signal) {
      g_break_signal = 0;
      if (!L.in_stop) answer_break();
      continue;
    }
    flush();
    backend().wait(L.queue, wait_ms());
    run_idle(false);
  }
}

void install_wait_hook() {
  files::set_wait_hook([] { CHECK_BREAK(); });
}

}  // namespace screen

using screen::layer;

int ASK() {
  int k = screen::next_key();
  layer().keycode = k;
  return k;
}

bool KEYBOARD() {
  auto& L = layer();
  screen::take_break();
  screen::flush();
  screen::backend().poll(L.queue);
  for (const auto& in : L.queue) {
    if (in.kind != screen::Input::Kind::Key) return false;
    if (in.key == screen::NO_KEY || in.key == screen::UNMAPPED_KEY) continue;  // beeps when read
    return in.burst < 0 || in.burst == L.last_burst;
  }
  return false;
}

void IDLE(std::function<void()> proc, double seconds) {
  auto& L = layer();
  L.idle = std::move(proc);
  // The interval counts in clock ticks of 1/18.2 second.
  long ticks = std::lround(std::max(seconds, 0.0) * 18.2);
  L.idle_every = std::chrono::milliseconds(ticks * 10000 / 182);
  L.idle_last = std::chrono::steady_clock::now();
}
void IDLE(std::function<void()> proc) { IDLE(std::move(proc), 18 / 18.2); }
void IDLE() { layer().idle = nullptr; }

bool BREAK_PENDING() {
  auto& L = layer();
  if (screen::g_break_signal) return true;
  screen::backend().poll(L.queue);
  if (screen::backend().is_memory()) return !L.queue.empty() && screen::is_break(L.queue.front());
  return std::any_of(L.queue.begin(), L.queue.end(), screen::is_break);
}

void CHECK_BREAK() { screen::take_break(); }

}  // namespace tillmora
