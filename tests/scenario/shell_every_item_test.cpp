// Every procedure of the main menu opens on a new shop's files (empty) and can be left with Esc or
// Ctrl+Esc: none hangs, none ends the program, none leaves a window open or anything drawn.
#include <gtest/gtest.h>

#include <string>

#include "masters_fixture.h"
#include "screen/cells.h"
#include "shell/menu_procedures.h"

using namespace tillmora;
using namespace tillmora::testing;

namespace {

class EveryItem : public ProcedureTest, public ::testing::WithParamInterface<int> {
 protected:
  void SetUp() override {
    ProcedureTest::SetUp();
    open_company();
    PRINTTOSCREEN = "Y";
    REPORTDEVICE = "DEVICE.PRN";
  }
};

TEST_P(EveryItem, OpensAndCanBeLeft) {
  const MenuItem& item = menu_items()[static_cast<std::size_t>(GetParam() - 1)];
  ASSERT_TRUE(item.run) << item.text << " has no procedure";
  // Rows 24 and 25 are the frame's and the key lines, which procedures write outside windows.
  const int kept = 23 * screen::COLS;
  const auto before = std::vector<screen::Cell>(screen::cells(), screen::cells() + kept);
  screen::clear_script();
  // Leaving keys for whatever opens: a table, a form on an empty file, a report window, a menu.
  for (int i = 0; i < 10; ++i) screen::push_key(i % 2 ? CTRL_ESC : ESC);
  bool returned = false;
  try {
    item.run();
    returned = true;
  } catch (const screen::ScriptExhausted&) {
    ADD_FAILURE() << item.text << " (" << item.procedure << ") did not return";
  } catch (const ProgramExit&) {
    ADD_FAILURE() << item.text << " (" << item.procedure << ") ended the program";
  }
  if (returned) {
    const auto after = std::vector<screen::Cell>(screen::cells(), screen::cells() + kept);
    EXPECT_TRUE(before == after) << item.text << " left something on the screen";
    EXPECT_EQ(screen::current_screen(), nullptr) << item.text << " left a window open";
  }
}

// Backup/Restore (27) ends the program by design and Rebuild Keys (30) has tests of its own.
INSTANTIATE_TEST_SUITE_P(Menu, EveryItem,
                         ::testing::Values(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21,
                                           22, 23, 24, 25, 26, 28, 29, 31, 32),
                         [](const auto& info) { return "Item" + std::to_string(info.param); });

}  // namespace
