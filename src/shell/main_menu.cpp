#include "shell/main_menu.h"

#include "files/journal.h"

#include <string>
#include <vector>

#include "files/dates.h"
#include "files/journal.h"
#include "files/records.h"
#include "screen/screen.h"
#include "shell/frame.h"
#include "shell/globals.h"
#include "shell/menu_procedures.h"

namespace tillmora {
namespace {

// Fields 1 and 2 are invisible; the menu is field 3.
constexpr int kMenuField = 3;
constexpr int kHeading = 0x1F;  // bright white on the menu's blue
constexpr int kKey = 0x1E;      // the keys of the key line, yellow

Screen menu_screen() {
  std::vector<Item> items = {
      // The top line: the date, the title and the time in three compartments.
      box(1, 1, 3, 80, SINGLE),
      text(1, 18, "┬"), text(2, 18, "│"), text(3, 18, "┴"),
      text(1, 64, "┬"), text(2, 64, "│"), text(3, 64, "┴"),
      text(2, 22, "T I L L M O R A", kHeading),
      // One box per group.
      box(4, 2, 14, 22, SINGLE),   // master files
      box(4, 24, 14, 36, SINGLE),  // transactions
      box(4, 60, 20, 21, SINGLE),  // reports
      box(18, 2, 6, 25, SINGLE),   // maintenance
      box(18, 27, 6, 33, SINGLE),  // review
      text(4, 35, "TRANSACTIONS", kHeading),
      text(5, 5, "MASTER FILES", kHeading),
      text(5, 31, "IN", kHeading),
      text(5, 47, "OUT", kHeading),
      text(5, 65, "REPORTS", kHeading),
      text(7, 37, "QUOTES", kHeading),
      text(9, 37, "ORDERS", kHeading),
      text(11, 37, "GOODS", kHeading),
      text(15, 37, "MONEY", kHeading),
      text(7, 66, "GOODS", kHeading),
      text(12, 66, "LABELS", kHeading),
      text(16, 65, "BUSINESS", kHeading),
      text(19, 6, "MAINTENANCE", kHeading),
      text(19, 38, "REVIEW", kHeading),
      // The key line.
      text(25, 2, "F1", kKey), text(25, 5, "- Help"),
      text(25, 19, "("), text(25, 20, "↑↓←→", kKey), text(25, 24, ") - Choose"),
      text(25, 45, "Enter", kKey), text(25, 51, "- Activate"),
      text(25, 70, "Esc", kKey), text(25, 74, "- Exit"),
      entry(25, 80),
      entry(25, 80),
  };
  std::vector<MenuChoice> choices;
  for (const MenuItem& it : menu_items()) choices.push_back(choice(it.row, it.col, it.text));
  items.push_back(menu(std::move(choices), MenuStyle{.show_letters = true}));
  return Screen{.row = 1, .col = 1, .height = 25, .width = 80, .colour = 0x1B, .help = "POSMAIN",
                .items = std::move(items)};
}

// True when the operator answers "Y" (in either case).
bool confirm_exit() {
  Text<1> answer;
  answer = "N";
  Screen s{.row = 14, .col = 19, .height = 4, .width = 45, .colour = 0x4F, .help = "QUITPGM",
           .items = {box(1, 1, 4, 45, DOUBLE),
                     text(2, 4, "Caution ! You are about to exit program"),
                     text(3, 4, "Do You Really Want To Quit?  Enter"),
                     text(3, 39, "Y/N", 0xCF),
                     entry(3, 43, answer, pic_text(1), UPPER | OVERWRITE)}};
  ScreenGuard guard(s);
  OPEN_SCREEN(s);
  do {
    ACCEPT();
  } while (KEYCODE() == ESC);
  return cp437_upper(answer.view()) == "Y";
}

// Runs the procedure of a menu choice in the frame screen and puts the menu back.
void run_choice(Screen& menu, Screen& frame, int choice) {
  const MenuItem& item = menu_items()[static_cast<std::size_t>(choice - 1)];
  if (!item.run) {  // not built yet
    BEEP();
    return;
  }
  IDLE();
  // The journal names the procedure that wrote each change.
  files::set_operation(item.procedure);
  CLOSE_SCREEN(menu);
  OPEN_SCREEN(frame);
  REPORTDEVICE = PRINTTOSCREEN == "Y" ? "DEVICE.PRN" : "LPT1";
  show_print_state();
  if (choice == kChoiceArAging) {
    // The aging report is always offered on the screen first; the operator's setting comes back
    // afterwards.
    const Text<1> remembered = PRINTTOSCREEN;
    PRINTTOSCREEN = "Y";
    show_print_state();
    item.run();
    PRINTTOSCREEN = remembered;
  } else {
    item.run();
  }
  CLOSE_SCREEN(frame);
  files::set_operation("MENU");
  OPEN_SCREEN(menu);
  SETCURSOR();
}

}  // namespace

void TIMEDATE() {
  SET_COLOURS(0x0B, 0x01);  // the menu's own colours, whichever window is current
  SHOW(2, 6, today(), pic_date());
  SHOW(2, 69, clock_now(), pic_time());
  SET_COLOURS();
}

void MAIN() {
  files::PRMMST.get(1);
  Screen menu = menu_screen();
  Screen frame = frame_screen();
  ScreenGuard menu_guard(menu), frame_guard(frame);
  OPEN_SCREEN(menu);
  SETCURSOR();
  PRINTTOSCREEN = "Y";
  for (;;) {
    IDLE(TIMEDATE, 0);
    ALERT();
    ALERT(CTRL_ESC);
    ALERT(CTRL_ENTER);
    ACCEPT();
    if (KEYCODE() == CTRL_ESC) {
      if (confirm_exit()) break;
      continue;  // a No leaves the menu as it was: the highlighted item is not run
    }
    const int first = FIELD();
    int last = first;
    if (KEYCODE() == CTRL_ENTER) {
      UPDATE();
      last = 2;
      SELECT(kMenuField);
    }
    bool leave = false;
    for (int field = first; field <= last && !leave; ++field) {
      if (field == 1 && KEYCODE() == ESC) {
        leave = confirm_exit();
      } else if (field == kMenuField) {
        run_choice(menu, frame, CHOICE());
      }
    }
    if (leave) break;
  }
  IDLE();
  ALERT();
}

}  // namespace tillmora
