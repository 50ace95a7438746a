// Stations that work through the procedures' forms on one shared data directory.
#pragma once
#include <gtest/gtest.h>

#include <functional>

#include "files/records.h"
#include "screen/memory_backend.h"
#include "shell/globals.h"
#include "support/temp_dir.h"

namespace tillmora::testing {

// A new shop's data directory: every file made, a blank company record and what the test's
// seed() adds; all closed again before the stations start, since each station opens its own.
class FormStationsTest : public ::testing::Test {
 protected:
  TempDir dir;
  virtual void seed() {}
  void SetUp() override {
    for (KeyedFile* f : files::all()) {
      ASSERT_EQ(f->create(), 0);
      ASSERT_EQ(f->share(), 0);
    }
    CLEAR(PRM);
    ASSERT_EQ(files::PRMMST.add(), 0);
    ASSERT_NO_FATAL_FAILURE(seed());
    for (KeyedFile* f : files::all()) f->close();
  }
  void TearDown() override {
    for (KeyedFile* f : files::all())
      if (f->is_open()) f->close();
  }
};

// Station side: the memory screen and this process's own files. 0, or 10 when a file fails.
inline int open_station() {
  screen::use_memory_backend();
  reset_globals();
  for (KeyedFile* f : files::all())
    if (f->share() != 0) return 10;
  return 0;
}

// Station side: `count` adds through `form`, the i-th typed by `type_add(i)` (which also clears
// the record). 0 when all were added; 12 when the form wanted more keys than were typed, 13 when
// it ended without adding.
inline int add_through_form(int count, void (*form)(), const std::function<void(int)>& type_add) {
  for (int i = 0; i < count; ++i) {
    REQUEST = REQ_ADD;
    screen::clear_script();
    type_add(i);
    try {
      form();
    } catch (const screen::ScriptExhausted&) {
      return 12;
    }
    if (REQUEST != 0) return 13;
  }
  return 0;
}

}  // namespace tillmora::testing
