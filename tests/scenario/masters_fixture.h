// Procedures on the memory screen in a fresh data directory with the files they use.
#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "files/records.h"
#include "masters/doc_numbers.h"
#include "screen/backend.h"
#include "screen/cells.h"
#include "screen/memory_backend.h"
#include "screen/screen.h"
#include "shell/globals.h"
#include "support/temp_dir.h"

namespace tillmora::testing {

class ProcedureTest : public ::testing::Test {
 protected:
  TempDir dir;
  void SetUp() override {
    screen::use_memory_backend();
    reset_globals();
    // Empty files are made once per test program and copied: making 29 databases for every
    // test would cost more than the test.
    static const std::string blank = [] {
      const auto here = std::filesystem::current_path();
      static TempDir files_made_once;  // removed when the test program ends
      for (KeyedFile* f : files::all())
        if (f != &files::PRMMST) f->create();
      std::filesystem::current_path(here);
      return files_made_once.path();
    }();
    for (KeyedFile* f : files::all()) {
      if (f == &files::PRMMST) continue;
      std::filesystem::copy_file(blank + "/" + f->file_name(), f->file_name());
      f->share();
    }
  }
  void TearDown() override {
    screen::clear_script();
    for (KeyedFile* f : files::all())
      if (f->is_open()) f->close();
  }
  // A step of a script: a key, typed text, or a check run when the script reaches it.
  struct Step {
    Step(int k) : key(k) {}
    Step(const char* t) : typed(t) {}
    template <class F, class = decltype(std::declval<F>()())>
    Step(F f) : action(std::move(f)) {}
    int key = -1;
    std::string typed;
    std::function<void()> action;
  };
  // Runs a procedure with a key script; the script must be used up exactly.
  template <class Proc>
  void run(Proc proc, std::initializer_list<Step> steps) {
    screen::clear_script();
    for (const Step& s : steps) {
      if (s.action)
        screen::push_action(s.action);
      else if (s.key >= 0)
        screen::push_key(s.key);
      else
        screen::type(s.typed);
    }
    try {
      proc();
    } catch (const screen::ScriptExhausted& e) {
      ADD_FAILURE() << e.what();
    }
    EXPECT_EQ(screen::keys_left(), 0u) << "keys left over";
  }
  // The company file of a set-up shop: PRMMST.DAT with its record (counters at 0).
  static void open_company(const char* name = "Shop") {
    ASSERT_EQ(files::PRMMST.create(), 0);
    ASSERT_EQ(files::PRMMST.share(), 0);
    CLEAR(PRM);
    PRM.NAME = name;
    ASSERT_EQ(files::PRMMST.add(), 0);
  }
  // The records of `file` in `key` order as read into `buffer`, those for which `keep` holds.
  template <class Record>
  static std::vector<Record> all(KeyedFile& file, const Key& key, Record& buffer,
                                 const std::function<bool()>& keep = {}) {
    std::vector<Record> r;
    file.set(key);
    while (file.next() == 0)
      if (!keep || keep()) r.push_back(buffer);
    return r;
  }
  static std::vector<RECRecord> receipts() { return all(files::RECD, REC_KEY, REC); }
  // An item's stock balance on file.
  static int stock(const std::string& cd) {
    ITM.CDGRP = cd;
    EXPECT_EQ(files::ITMMST.get(ITM_KEY), 0) << cd;
    return ITM.QTYBAL;
  }
  // A document counter as the company record holds it.
  static int32_t counter(Counter c) {
    EXPECT_EQ(files::PRMMST.get(1), 0);
    return counter_field(c);
  }
  static std::string row(int r) { return screen::row_text(r); }
  static std::string at(int r, int c, int n) { return screen::text_at(r, c, n); }
  static bool on_screen(std::string_view text) {
    for (int r = 1; r <= screen::ROWS; ++r)
      if (screen::row_text(r).find(text) != std::string::npos) return true;
    return false;
  }
};

}  // namespace tillmora::testing
