// The main menu: its screen, the highlight moved by letters, the exit confirmation, procedures
// run in the frame screen, the print-to-screen state, and items whose procedure is missing.
#include <regex>

#include "files/dates.h"
#include "scenario/shell_fixture.h"
#include "screen/screen.h"
#include "shell/frame.h"
#include "shell/main_menu.h"

namespace tillmora::testing {
namespace {

using screen::attr_at;
using screen::char_at;
using screen::text_at;

// Rows and columns count from 1, and col is where the text itself begins. An item's choice letter
// and a dash stand in the two cells before it, so "Company Setup" at column 7 has its C at 5 and
// the dash at 6.
struct Place {
  const char* text;
  int row, col;
};

// The 32 items in choice order.
const Place kItems[] = {
    {"Company Setup", 7, 7},   {"Salespeople", 8, 7},     {"Vendor", 8, 27},
    {"Customer", 8, 43},       {"Price List", 8, 64},     {"Tax Rates", 9, 7},
    {"Item Status", 9, 64},    {"Customers", 10, 7},      {"Sales Order", 10, 27},
    {"Purchase Order", 10, 43}, {"Reorder", 10, 64},      {"Vendors", 11, 7},
    {"Items", 12, 7},          {"Purchases", 12, 27},     {"Invoice", 12, 43},
    {"Work Orders", 13, 27},   {"Vendor Repairs", 13, 43}, {"Item", 13, 64},
    {"Sales Return", 14, 27},  {"Mailing", 14, 64},       {"Received", 16, 27},
    {"Paid", 16, 43},          {"Daily Report", 17, 64},  {"Invoice List", 18, 64},
    {"Customer Stmnt", 19, 64}, {"A/R Aging", 20, 64},    {"Backup/Restore", 21, 6},
    {"Item Vendor List", 21, 30}, {"A/P Aging", 21, 64},  {"Rebuild Keys", 22, 6},
    {"Serial Number History", 22, 30}, {"Sales Tax", 22, 64},
};

// Headings have no letter before them and cannot be chosen, so just their text is compared. GOODS
// stands on the screen twice, and the order here does not matter.
const Place kHeadings[] = {
    {"TRANSACTIONS", 4, 35}, {"MASTER FILES", 5, 5}, {"IN", 5, 31},     {"OUT", 5, 47},
    {"REPORTS", 5, 65},      {"QUOTES", 7, 37},      {"ORDERS", 9, 37}, {"GOODS", 11, 37},
    {"MONEY", 15, 37},       {"GOODS", 7, 66},       {"LABELS", 12, 66}, {"BUSINESS", 16, 65},
    {"MAINTENANCE", 19, 6},  {"REVIEW", 19, 38},
};

// Reads as many cells as the text is long, so whatever follows it on the screen is not compared.
std::string at(const Place& p) { return text_at(p.row, p.col, static_cast<int>(std::string(p.text).size())); }

// The choice whose item shows the highlight; 0 when none or several do.
int highlighted() {
  // The choice is the index in kItems plus 1, which leaves 0 free to mean no single highlight.
  int found = 0;
  for (int i = 0; i < 32; ++i) {
    const Place& p = kItems[i];
    // 0x1B is the menu's normal colour; any other colour in the first cell of the text counts as a
    // highlight. A test that cares about the exact colour must check it itself.
    if (attr_at(p.row, p.col) == 0x1B) continue;
    if (found) return 0;
    found = i + 1;
  }
  return found;
}

// The cells but the clock's, which may move on between two looks.
Cells without_clock(Cells c) {
  // Cells lie row after row, 80 to a row, counted from 0. Index 80 + 5 is therefore row 2, column
  // 6, where the 8 characters of the date begin.
  for (int i = 0; i < 8; ++i) c[static_cast<std::size_t>(80 + 5 + i)] = {};
  // The time takes 7 cells from row 2, column 69, which is index 80 + 68.
  for (int i = 0; i < 7; ++i) c[static_cast<std::size_t>(80 + 68 + i)] = {};
  return c;
}

// The tests queue keys and actions first and then call MAIN, which works through the queue in
// order. An action between two keys sees the screen as the keys before it left it.
class shellMenu : public ShellTest {
 protected:
  // Puts a procedure of the test in place of a choice's (restored after the test).
  static void plug(int choice, std::function<void()> proc) { menu_items()[static_cast<std::size_t>(choice - 1)].run = std::move(proc); }
  // MAIN with the keys given, then a confirmed exit; MAIN must return having used every key.
  static void run_menu() {
    // The exit keys go to the end of the queue, so a test must have queued all its own keys and
    // actions before it calls run_menu.
    then_quit();
    MAIN();
    EXPECT_EQ(screen::keys_left(), 0u);
  }
  static bool frame_shown() {
    // The frame's title starts at column 18 of row 2. The menu has a box line in that cell and its
    // own title at column 22, so the two screens cannot be taken for each other.
    return text_at(2, 18, 23) == "T H E   T I L L M O R A" && text_at(24, 27, 24) == "Print to Screen(Alt_P) :";
  }
};

TEST_F(shellMenu, TheItemsHeadingsBoxesAndKeyLineStandAtTheirPlaces) {
  // The menu stands on the screen while MAIN waits for input, so the checks run as an action
  // queued ahead of the exit keys.
  screen::push_action([] {
    for (const Place& p : kItems) {
      EXPECT_EQ(at(p), p.text) << p.text;
      // This letter is the one the operator types, and it must equal the item's initial for the
      // highlight tests below to hold.
      EXPECT_EQ(char_at(p.row, p.col - 2), p.text[0]) << "the letter before " << p.text;
      EXPECT_EQ(char_at(p.row, p.col - 1), '-') << "the dash before " << p.text;
    }
    for (const Place& p : kHeadings) EXPECT_EQ(at(p), p.text) << p.text;
    EXPECT_EQ(text_at(2, 22, 15), "T I L L M O R A");
    // The top line's box and its compartments; one box per group.
    EXPECT_EQ(char_at(1, 1), 0xDA);
    EXPECT_EQ(char_at(3, 80), 0xD9);
    EXPECT_EQ(char_at(2, 18), 0xB3);
    EXPECT_EQ(char_at(2, 64), 0xB3);
    for (auto [r, c] : {std::pair{4, 2}, {4, 24}, {4, 60}, {18, 2}, {18, 27}})
      EXPECT_EQ(char_at(r, c), 0xDA) << "a box starts at " << r << "," << c;
    EXPECT_EQ(text_at(25, 2, 9), "F1 - Help");
    // The length counts cells, not bytes: the text is 23 bytes in UTF-8 but 15 cells, since each
    // arrow takes three bytes and one cell.
    EXPECT_EQ(text_at(25, 19, 15), screen::from_utf8("(↑↓←→) - Choose"));
    EXPECT_EQ(text_at(25, 45, 16), "Enter - Activate");
    EXPECT_EQ(text_at(25, 70, 10), "Esc - Exit");
    // Row 10, column 30 lies inside "Sales Order", an item without the highlight, so it shows the
    // normal colour.
    EXPECT_EQ(attr_at(10, 30), 0x1B) << "light cyan on blue";
    EXPECT_EQ(highlighted(), 1);
    // The clock.
    EXPECT_EQ(text_at(2, 6, 8), format_mmddyy(today()));
    // A 12-hour clock with two-digit hours from 01 to 12, such as 09:05AM. An hour of 00 or 13
    // would fail.
    EXPECT_TRUE(std::regex_match(text_at(2, 69, 7), std::regex("(0[1-9]|1[0-2]):[0-5][0-9](AM|PM)")))
        << text_at(2, 69, 7);
    EXPECT_EQ(attr_at(2, 6), 0x1B) << "the clock keeps the menu's colours";
    EXPECT_EQ(PRINTTOSCREEN.trimmed(), "Y");
  });
  run_menu();
}

// One run of the menu: the keys typed from the start, where choice 1 has the highlight, and what
// they must lead to.
struct LetterCase {
  std::vector<screen::Step> keys;
  int choice;  // highlighted afterwards
  int beeps;
};

class shellMenuLetters : public shellMenu, public ::testing::WithParamInterface<LetterCase> {};

TEST_P(shellMenuLetters, LettersMoveTheHighlightToTheNextItemWithThatInitial) {
  const LetterCase& c = GetParam();
  feed(c.keys);
  // The count before MAIN runs is the base, so that beeps from before this run do not matter.
  const int beeps = screen::beep_count();
  screen::push_action([&] {
    EXPECT_EQ(highlighted(), c.choice);
    EXPECT_EQ(screen::beep_count() - beeps, c.beeps);
    // highlighted() accepts any colour but the normal one, so the exact colour of the highlight is
    // checked here. Choices count from 1 and kItems from 0.
    EXPECT_EQ(attr_at(kItems[c.choice - 1].row, kItems[c.choice - 1].col), 0x70);
  });
  run_menu();
}

// The search starts after the highlighted item and wraps at the end. The S items are 2, 9, 19, 31
// and 32, so five presses reach 32 and the sixth returns to 2. From choice 1 the first C found is
// 4, then 8 and 25, and the fourth press comes back to 1.
INSTANTIATE_TEST_SUITE_P(
    Keys, shellMenuLetters,
    ::testing::Values(LetterCase{{"s"}, 2, 0}, LetterCase{{"S", "S"}, 9, 0}, LetterCase{{"sssss"}, 32, 0},
                      LetterCase{{"ssssss"}, 2, 0},  // round again
                      LetterCase{{"a"}, 26, 0}, LetterCase{{"aa"}, 29, 0}, LetterCase{{"aaa"}, 26, 0},
                      LetterCase{{"c"}, 4, 0}, LetterCase{{"cc"}, 8, 0}, LetterCase{{"ccc"}, 25, 0},
                      LetterCase{{"cccc"}, 1, 0}, LetterCase{{"r"}, 11, 0}, LetterCase{{"rrr"}, 30, 0},
                      LetterCase{{"z"}, 1, 1},  // no item begins with it
                      LetterCase{{DOWN}, 2, 0}));

// ends tells whether the keys alone make MAIN return; if not, the test has to add a real exit.
struct ExitCase {
  std::vector<screen::Step> keys;
  bool ends;
};

class shellExit : public shellMenu, public ::testing::WithParamInterface<ExitCase> {};

TEST_P(shellExit, OnlyAConfirmedYEndsTheMenu) {
  const ExitCase& c = GetParam();
  static Cells before;
  // Queued before the keys of the case, so the picture shows the menu before the window opens.
  screen::push_action([] { before = snapshot(); });
  feed(c.keys);
  // These keys already hold the confirmed exit. Through run_menu a second set of exit keys would
  // stay in the queue and fail its count of keys left.
  if (c.ends) {
    MAIN();
    EXPECT_EQ(screen::keys_left(), 0u);
    return;
  }
  screen::push_action([] {
    EXPECT_FALSE(on_screen("Caution"));
    EXPECT_EQ(without_clock(snapshot()), without_clock(before)) << "the menu is restored exactly";
  });
  run_menu();
}

// The answer starts as N, so Enter alone keeps the menu. Ctrl+Esc inside the window closes it
// without an answer, while Esc there drops what was typed and leaves the window open for a new
// answer.
INSTANTIATE_TEST_SUITE_P(
    Answers, shellExit,
    ::testing::Values(ExitCase{{ESC, "y", ENTER}, true}, ExitCase{{ESC, "Y", ENTER}, true},
                      ExitCase{{CTRL_ESC, "y", ENTER}, true},
                      ExitCase{{"cc", ESC, "y", ENTER}, true},  // from any item
                      // Esc in the answer field only goes back into the window.
                      ExitCase{{ESC, ESC, ESC, "y", ENTER}, true},
                      ExitCase{{ESC, "n", ENTER}, false}, ExitCase{{ESC, ENTER}, false},
                      ExitCase{{CTRL_ESC, "x", ENTER}, false},
                      ExitCase{{ESC, "y", ESC, ENTER}, false},  // the typed y taken back
                      ExitCase{{ESC, CTRL_ESC}, false}));

TEST_F(shellMenu, TheExitConfirmationWindow) {
  feed({ESC});
  screen::push_action([] {
    EXPECT_EQ(char_at(14, 19), 0xC9) << "double frame at row 14, column 19";
    // The bottom right corner follows from the size: 14 + 4 - 1 is row 17 and 19 + 45 - 1 is
    // column 63.
    EXPECT_EQ(char_at(17, 63), 0xBC) << "4 rows by 45 columns";
    EXPECT_EQ(text_at(15, 22, 39), "Caution ! You are about to exit program");
    EXPECT_EQ(text_at(16, 22, 34), "Do You Really Want To Quit?  Enter");
    EXPECT_EQ(text_at(16, 57, 3), "Y/N");
    // 0xCF is the window's 0x4F with the top bit set, the bit that makes a text cell blink.
    EXPECT_EQ(attr_at(16, 57), 0xCF) << "blinking";
    EXPECT_EQ(text_at(16, 61, 1), "N") << "the answer starts as N";
    EXPECT_EQ(attr_at(15, 22), 0x4F);
  });
  feed({"y", ENTER});
  MAIN();
  EXPECT_EQ(screen::keys_left(), 0u);
}

TEST_F(shellMenu, AChosenProcedureRunsInTheFrameAndTheMenuComesBackExactly) {
  static Cells before;
  static bool ran;
  // A static keeps its value when the test is repeated in one process, so it is reset before each
  // run.
  ran = false;
  plug(8, [] {
    ran = true;
    EXPECT_TRUE(frame_shown());
    EXPECT_EQ(text_at(24, 52, 3), "ON ");
    EXPECT_EQ(REPORTDEVICE.trimmed(), "DEVICE.PRN");
    EXPECT_EQ(attr_at(2, 18), 0x1F) << "bright white on blue";
    EXPECT_EQ(char_at(3, 1), 0xB0) << "shaded band on row 3";
    EXPECT_EQ(char_at(24, 1), 0xB0) << "shaded band on row 24";
    EXPECT_EQ(char_at(24, 80), 0xB0);
    EXPECT_EQ(char_at(24, 26), ' ') << "with a clear middle part";
    EXPECT_EQ(screen::current_screen()->help, "MAINMENU");
    // ASK takes the 'x' fed below. While it waits, a clock still running would write into the
    // cells checked next.
    ASK();  // the procedure waits for a key: the clock must not run over the frame
    EXPECT_EQ(text_at(2, 6, 8), std::string(8, ' '));
    EXPECT_EQ(text_at(2, 69, 7), std::string(7, ' '));
  });
  // The highlight is moved to choice 8 before the picture is taken; otherwise the two pictures
  // would differ by the highlight.
  feed({"cc"});
  screen::push_action([] { before = snapshot(); });
  feed({ENTER, 'x'});
  screen::push_action([] {
    EXPECT_EQ(without_clock(snapshot()), without_clock(before));
    EXPECT_EQ(highlighted(), 8);
    // without_clock blanks these cells in both pictures, so the clock's return needs its own
    // check.
    EXPECT_EQ(text_at(2, 6, 8), format_mmddyy(today())) << "the clock runs again";
  });
  run_menu();
  // If the procedure had not run, none of the checks inside it would have run either, and the test
  // would pass without them.
  EXPECT_TRUE(ran);
}

TEST_F(shellMenu, AnItemWhoseProcedureIsMissingBeepsAndTheMenuStays) {
  static Cells before;
  static int beeps;
  // An empty function stands for an item that has no procedure.
  plug(1, nullptr);
  screen::push_action([] {
    before = snapshot();
    beeps = screen::beep_count();
  });
  feed({ENTER});
  screen::push_action([] {
    EXPECT_EQ(screen::beep_count(), beeps + 1);
    EXPECT_EQ(without_clock(snapshot()), without_clock(before));
    EXPECT_FALSE(frame_shown());
  });
  run_menu();
}

TEST_F(shellMenu, LeavingAProcedureWithEscDoesNotOpenTheExitConfirmation) {
  plug(1, [] { ASK(); });
  // ASK uses up the Esc. If the menu took the same key as its own, the confirmation window would
  // be open at the next action.
  feed({ENTER, ESC});  // the procedure is left with Esc
  screen::push_action([] {
    EXPECT_FALSE(on_screen("Caution"));
    EXPECT_EQ(highlighted(), 1);
  });
  run_menu();
}

TEST_F(shellMenu, CtrlEnterInTheMenuActivatesNothing) {
  static bool ran;
  ran = false;
  plug(1, [] { ran = true; });
  feed({CTRL_ENTER});
  screen::push_action([] {
    EXPECT_FALSE(ran);
    EXPECT_FALSE(frame_shown());
  });
  run_menu();
}

TEST_F(shellMenu, TheFrameShowsOffWhenPrintToScreenWasTurnedOff) {
  static int beeps;
  // The setting starts as Y, so this first toggle turns it off. The count of beeps is kept for the
  // second procedure, which runs later in the same menu.
  plug(1, [] {
    beeps = screen::beep_count();
    toggle_print_to_screen();  // as Alt+P in a table does
    EXPECT_EQ(screen::beep_count(), beeps + 1);
    EXPECT_EQ(text_at(24, 52, 3), "OFF");
    EXPECT_EQ(PRINTTOSCREEN.trimmed(), "N");
    EXPECT_EQ(REPORTDEVICE.trimmed(), "LPT1");
  });
  plug(2, [] {
    EXPECT_EQ(text_at(24, 52, 3), "OFF");
    EXPECT_EQ(REPORTDEVICE.trimmed(), "LPT1");
    // A name no setting uses, so that the check below proves the toggle itself puts DEVICE.PRN
    // back.
    REPORTDEVICE = "SOMEWHERE";
    toggle_print_to_screen();
    EXPECT_EQ(text_at(24, 52, 3), "ON ");
    EXPECT_EQ(attr_at(24, 52), 0x1F);
    EXPECT_EQ(PRINTTOSCREEN.trimmed(), "Y");
    EXPECT_EQ(REPORTDEVICE.trimmed(), "DEVICE.PRN");
    EXPECT_EQ(screen::beep_count(), beeps + 1) << "no beep when it goes on";
    REPORTDEVICE = "AS LEFT";
  });
  // Enter runs choice 1, then Down moves to choice 2 for the next Enter.
  feed({ENTER, DOWN});
  screen::push_action([] { EXPECT_EQ(REPORTDEVICE.trimmed(), "LPT1") << "as the procedure left it"; });
  feed({ENTER});
  screen::push_action([] { EXPECT_EQ(REPORTDEVICE.trimmed(), "AS LEFT") << "until the next choice"; });
  run_menu();
}

TEST_F(shellMenu, ArAgingRunsWithPrintToScreenOnAndPutsTheSettingBack) {
  static bool ran;
  ran = false;
  // Turns the setting off first; with Y still in force, neither the switch to on nor the way back
  // could be seen.
  plug(1, [] { toggle_print_to_screen(); });
  plug(26, [] {
    ran = true;
    EXPECT_EQ(text_at(24, 52, 3), "ON ");
    EXPECT_EQ(PRINTTOSCREEN.trimmed(), "Y");
    EXPECT_EQ(REPORTDEVICE.trimmed(), "LPT1") << "the device stays as the menu set it";
  });
  // From choice 1 a single "a" reaches 26. The setting goes from Y to N in choice 1, is Y while 26
  // runs, and is N again afterwards.
  feed({ENTER, "a", ENTER});
  screen::push_action([] {
    EXPECT_TRUE(ran);
    EXPECT_EQ(PRINTTOSCREEN.trimmed(), "N");
  });
  run_menu();
}

}  // namespace
}  // namespace tillmora::testing
