// The memory screen for scenario tests: a fresh layer per test, and a few ways to look at it.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "screen/cells.h"
#include "screen/memory_backend.h"
#include "screen/screen.h"

namespace tillmora::testing {

class ScreenTest : public ::testing::Test {
 protected:
  void SetUp() override { screen::use_memory_backend(); }

  static bool on_screen(std::string_view text) {
    for (int r = 1; r <= screen::ROWS; ++r)
      if (screen::row_text(r).find(text) != std::string::npos) return true;
    return false;
  }
  static std::vector<screen::Cell> snapshot() {
    return std::vector<screen::Cell>(screen::cells(), screen::cells() + screen::ROWS * screen::COLS);
  }
};

}  // namespace tillmora::testing
