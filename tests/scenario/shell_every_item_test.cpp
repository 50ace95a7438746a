// Every procedure of the main menu opens on a new shop's files (empty) and can be left with Esc or
// Ctrl+Esc: none hangs, none ends the program, none leaves a window open or anything drawn.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "documents/print_hooks.h"
#include "masters_fixture.h"
#include "screen/cells.h"
#include "reports/documents.h"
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

// The printing keys of the screens reach the printed documents through hooks that the program
// plugs in where it is put together: a hook forgotten there would leave its key silent.
std::string unwired_names() {
  std::string names;
  for (PrintHook hook : unwired_print_hooks()) names += std::string(print_hook_name(hook)) + " ";
  return names;
}

TEST(PrintHooks, TheProgramPlugsInEveryOne) {
  (void)menu_items();  // puts the program together
  EXPECT_EQ(unwired_names(), "") << "print hooks that no printed document or report is plugged into";
}

TEST(PrintHooks, OneUnpluggedIsNamedAndItsKeyDoesNothingUntilPluggedIn) {
  (void)menu_items();
  set_print_hook(PrintHook::RMA, nullptr);
  EXPECT_EQ(unwired_names(), "RMA ");
  const std::function<void()> key = print_key(PrintHook::RMA);
  key();  // nothing to run
  int runs = 0;
  set_print_hook(PrintHook::RMA, [&runs] { ++runs; });
  key();
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(unwired_names(), "");
  set_print_hook(PrintHook::RMA, RMAPRT);
}

}  // namespace
