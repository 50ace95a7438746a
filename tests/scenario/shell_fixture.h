// The program shell on the memory screen in a fresh data directory: files, globals and the menu's
// procedures put back after each test, a backend that keeps every frame the program showed (so
// that what is shown while no key is awaited, such as a rebuild message, can be checked), and
// helpers that make and damage data files.
#pragma once
#include <sqlite3.h>

#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "files/records.h"
#include "files/text.h"
#include "scenario/screen_fixture.h"
#include "shell/globals.h"
#include "shell/menu_procedures.h"
#include "support/temp_dir.h"

namespace tillmora::testing {

using Cells = std::vector<screen::Cell>;

// The memory backend's behaviour, plus a copy of the cells each time the program shows them.
class RecordingBackend final : public screen::Backend {
 public:
  explicit RecordingBackend(std::vector<Cells>& frames) : frames_(frames) {}
  void present(const screen::Cell* c, const screen::CursorState&) override {
    frames_.emplace_back(c, c + screen::ROWS * screen::COLS);
  }
  void poll(std::deque<screen::Input>&) override {}
  void wait(std::deque<screen::Input>& q, int) override {
    if (q.empty()) throw screen::ScriptExhausted{};
  }
  void beep(int, int) override {}
  bool is_memory() const override { return true; }

 private:
  std::vector<Cells>& frames_;
};

inline std::string text_of(const Cells& c, int row, int col, int length) {
  std::string s;
  for (int i = 0; i < length; ++i) s += static_cast<char>(c[static_cast<std::size_t>((row - 1) * 80 + col - 1 + i)].ch);
  return s;
}
inline bool row_attr_is(const Cells& c, int row, unsigned char attr) {
  for (int i = 0; i < 80; ++i)
    if (c[static_cast<std::size_t>((row - 1) * 80 + i)].attr != attr) return false;
  return true;
}

class ShellTest : public ScreenTest {
 protected:
  TempDir dir;
  std::vector<Cells> frames;

  void SetUp() override {
    ScreenTest::SetUp();
    reset_globals();
    close_all();
    CLEAR(CFG);
    CLEAR(PRM);
    saved_items_ = menu_items();
  }
  void TearDown() override {
    close_all();
    menu_items() = saved_items_;
  }

  static void close_all() {
    for (KeyedFile* f : files::all())
      if (f->is_open()) f->close();
  }
  // From now on every frame shown is kept in `frames`.
  void record() { screen::set_backend(std::make_unique<RecordingBackend>(frames)); }

  // Every data file, created empty and open, as start-up leaves them.
  static void open_all() {
    for (KeyedFile* f : files::all()) {
      if (!std::filesystem::exists(f->file_name())) {
        ASSERT_EQ(f->create(), 0) << f->file_name();
      }
      ASSERT_EQ(f->share(), 0) << f->file_name() << ": " << ERROR();
    }
  }
  // The key indexes of a closed file dropped, as a tool or a crash might leave it.
  static void drop_key_indexes(KeyedFile& f) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(f.file_name().c_str(), &db), SQLITE_OK);
    std::vector<std::string> names;
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, "SELECT name FROM sqlite_master WHERE type='index' AND sql IS NOT NULL", -1, &st,
                       nullptr);
    while (sqlite3_step(st) == SQLITE_ROW) names.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
    sqlite3_finalize(st);
    ASSERT_FALSE(names.empty()) << f.file_name() << " has no key index";
    for (const std::string& n : names)
      ASSERT_EQ(sqlite3_exec(db, ("DROP INDEX \"" + n + "\"").c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
  }
  // Bytes that are no data file of ours.
  static void write_junk(const std::string& name) {
    std::ofstream(name, std::ios::binary) << "this is not a data file";
  }

  // The messages shown on line 25 (in the frames kept), each once per showing, in order. Every
  // one must cover the whole line in black on white and be followed by a blank line 25 in white
  // on black before anything else is shown there.
  std::vector<std::string> line25_messages() const {
    std::vector<std::string> shown;
    bool showing = false;
    for (const Cells& c : frames) {
      std::string line = text_of(c, 25, 1, 80);
      if (std::string(rtrim(line)).empty()) {
        if (showing) {
          EXPECT_TRUE(row_attr_is(c, 25, 0x07)) << "line 25 is blanked in white on black";
        }
        showing = false;
        continue;
      }
      if (!row_attr_is(c, 25, 0x70)) continue;  // the screens' own line 25 (the menu's key line)
      if (showing && shown.back() == line) continue;
      EXPECT_FALSE(showing) << "one message follows another without line 25 blanked between";
      shown.push_back(line);
      showing = true;
    }
    return shown;
  }
  static void feed(const std::vector<screen::Step>& steps) {
    for (const screen::Step& s : steps) {
      if (s.key >= 0)
        screen::push_key(s.key);
      else
        screen::type(s.typed);
    }
  }
  // The menu ends: Esc and a confirmed exit.
  static void then_quit() { feed({ESC, "y", ENTER}); }

 private:
  std::array<MenuItem, kMenuItems> saved_items_;
};

}  // namespace tillmora::testing
