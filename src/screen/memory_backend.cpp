/*
 * Runs the screen layer without a terminal: a test queues its whole input beforehand, and
 * next_key() takes it from the same layer queue that a real backend would fill. Drawing and
 * beeping do nothing here; what a test reads back comes from the layer's own state. Call
 * use_memory_backend() before queueing input, since it resets the layer.
 */
#include "screen/memory_backend.h"

#include "files/text.h"
#include "screen/internal.h"
#include "screen/key_decoder.h"

namespace tillmora::screen {
namespace {

long g_burst = 0;

class MemoryBackend final : public Backend {
 public:
  void present(const Cell*, const CursorState&) override {}
  void poll(std::deque<Input>&) override {}
  // next_key() empties the queue before it waits, so finding it empty here means the script has
  // ended.
  void wait(std::deque<Input>& queue, int) override {
    if (queue.empty()) throw ScriptExhausted{};
  }
  void beep(int, int) override {}
  bool is_memory() const override { return true; }
};

void push(Input in) { layer().queue.push_back(std::move(in)); }

}  // namespace

void use_memory_backend() {
  set_backend(std::make_unique<MemoryBackend>());
  reset_layer();
  install_wait_hook();
}

void push_key(int code) { push(Input{.kind = Input::Kind::Key, .key = code, .burst = ++g_burst}); }

void type(std::string_view utf8) {
  // One number for the whole string lets KEYBOARD() see the remaining characters as type-ahead.
  const long burst = ++g_burst;
  std::size_t i = 0;
  while (i < utf8.size()) {
    // The text is complete, so `final` is true and a lone Esc is decided at once.
    Decoded d = decode_key(utf8.substr(i), true);
    i += d.used ? d.used : 1;
    push(Input{.kind = Input::Kind::Key, .key = d.key, .burst = burst});
  }
}

void script(std::initializer_list<Step> steps) {
  for (const Step& s : steps) {
    if (s.key >= 0)
      push_key(s.key);
    else
      type(s.typed);
  }
}

void push_break() { push(Input{.kind = Input::Kind::Break, .burst = ++g_burst}); }

void push_action(std::function<void()> fn) {
  push(Input{.kind = Input::Kind::Action, .burst = ++g_burst, .action = std::move(fn)});
}

// Counts queued breaks and actions too, not just keys.
std::size_t keys_left() { return layer().queue.size(); }
void clear_script() { layer().queue.clear(); }

int beep_count() { return layer().beeps; }
CursorState cursor() { return layer().shown_cursor; }

}  // namespace tillmora::screen
