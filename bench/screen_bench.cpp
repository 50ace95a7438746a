// The screen layer's drawing costs against a 60 Hz frame (16.7 ms): a full-screen window with
// many items opened and closed, one typed character in an entry field, and the terminal
// backend's flush of a completely changed screen (ncurses writing to /dev/null).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "screen/backend.h"
#include "screen/memory_backend.h"
#include "screen/screen.h"

using namespace tillmora;

namespace {

constexpr double kFrameSeconds = 1.0 / 60;

// How many of the operation fit in one frame.
void frame_share(benchmark::State& state) {
  state.counters["per_frame"] = benchmark::Counter(
      static_cast<double>(state.iterations()) * kFrameSeconds, benchmark::Counter::kIsRate);
}

// Something like the main menu with a form's worth of fields on top.
struct BigScreen {
  std::vector<Text<12>> vars = std::vector<Text<12>>(30);
  Screen s{.row = 1, .col = 1, .height = 25, .width = 80, .colour = 0x1B, .help = "POSMAIN"};
  BigScreen() {
    s.items.push_back(box(1, 1, 3, 80, DOUBLE));
    s.items.push_back(text(2, 22, "T I L L M O R A"));
    for (int g = 0; g < 4; ++g) s.items.push_back(box(4, 1 + g * 20, 15, 20, SINGLE));
    s.items.push_back(repeat(11, 1, 1, 0));
    s.items.push_back(text(5, 40, "│"));
    for (int i = 0; i < 30; ++i) {
      vars[static_cast<std::size_t>(i)] = "VALUE " + std::to_string(i);
      s.items.push_back(text(5 + i % 15, 2 + (i / 15) * 40, "Prompt text :"));
      s.items.push_back(entry(5 + i % 15, 16 + (i / 15) * 40, vars[static_cast<std::size_t>(i)],
                              pic_text(12), UPPER));
    }
    std::vector<MenuChoice> choices;
    for (int i = 0; i < 32; ++i) choices.push_back(choice(20 + i % 4, 3 + (i / 4) * 9, "Item"));
    s.items.push_back(menu(std::move(choices), MenuStyle{.show_letters = true}));
    s.items.push_back(text(25, 2, "F1 - Help     ↑↓←→ - Choose     Enter - Activate     Esc - Exit"));
  }
};

void BM_OpenCloseFullScreen(benchmark::State& state) {
  screen::use_memory_backend();
  BigScreen big;
  for (auto _ : state) {
    OPEN_SCREEN(big.s);
    CLOSE_SCREEN(big.s);
  }
  frame_share(state);
}
BENCHMARK(BM_OpenCloseFullScreen);

void BM_TypeOneCharacterInAField(benchmark::State& state) {
  screen::use_memory_backend();
  Text<30> name;
  name = "";
  Screen s{.row = 5, .col = 10, .height = 5, .width = 50, .colour = 0x3F,
           .items = {box(1, 1, 5, 50, DOUBLE), text(3, 3, "Name :"), entry(3, 10, name, pic_text(30))}};
  OPEN_SCREEN(s);
  for (auto _ : state) {
    // One character typed and the field completed: two keys, two redraws, one store.
    screen::script({"x", ENTER});
    ACCEPT();
  }
  frame_share(state);
  CLOSE_SCREEN(s);
}
BENCHMARK(BM_TypeOneCharacterInAField);

void BM_TerminalFlushChangedScreen(benchmark::State& state) {
  setenv("LINES", "25", 1);
  setenv("COLUMNS", "80", 1);
  int null_out = open("/dev/null", O_WRONLY), null_in = open("/dev/null", O_RDONLY);
  auto term = screen::make_terminal_backend(screen::TerminalOptions{
      .in_fd = null_in, .out_fd = null_out, .term = "xterm-256color", .key_reports = false,
      .signals = false});
  std::vector<screen::Cell> a(screen::ROWS * screen::COLS), b(a.size());
  for (std::size_t i = 0; i < a.size(); ++i) {
    a[i] = screen::Cell{static_cast<unsigned char>(0xB0 + i % 40), static_cast<unsigned char>(i % 128)};
    b[i] = screen::Cell{static_cast<unsigned char>('A' + i % 26), static_cast<unsigned char>(0x1B + i % 3)};
  }
  bool flip = false;
  for (auto _ : state) {
    term->present((flip ? a : b).data(), screen::CursorState{});
    flip = !flip;
  }
  frame_share(state);
  term.reset();
  close(null_out);
  close(null_in);
}
BENCHMARK(BM_TerminalFlushChangedScreen);

}  // namespace

BENCHMARK_MAIN();
