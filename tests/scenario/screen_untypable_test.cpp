// Characters that code page 437 lacks (中, €) beep wherever the program waits for a key: in a
// text field, on a menu, on a pause prompt, and a wait for "any key" goes on waiting; the check
// for a waiting key does not take them for one.
#include <gtest/gtest.h>

#include "files/fields.h"
#include "scenario/screen_fixture.h"

using namespace tillmora;
using tillmora::testing::ScreenTest;

class screenUntypable : public ScreenTest {};

TEST_F(screenUntypable, BeepOnAMenuAndAPausePrompt) {
  Screen s{.row = 5, .col = 10, .height = 6, .width = 40,
           .items = {box(1, 1, 6, 40), menu({choice(2, 3, "Screen"), choice(2, 12, "Printer")}),
                     pause(4, 3, "Press ENTER to Continue")}};
  OPEN_SCREEN(s);
  screen::script({"中", RIGHT, "€", ENTER});
  ACCEPT();
  EXPECT_EQ(CHOICE(), 2) << "the highlight moved only with the arrow";
  EXPECT_EQ(screen::beep_count(), 2);
  // A pause field completes on any key, but not on one that was never a key of ours.
  screen::script({"中", 'x'});
  SELECT(2);
  ACCEPT();
  EXPECT_EQ(KEYCODE(), 'x');
  EXPECT_EQ(screen::beep_count(), 3);
}

TEST_F(screenUntypable, BeepInATextFieldAndTheTextKeepsTheRest) {
  Text<8> name;
  name = "";
  Screen s{.row = 5, .col = 10, .height = 4, .width = 40,
           .items = {entry(2, 2, name, pic_text(8)), entry(3, 2)}};
  OPEN_SCREEN(s);
  screen::script({"a中b€c", ENTER});
  EXPECT_EQ(ACCEPT(), 1);
  EXPECT_EQ(name.trimmed(), "abc");
  EXPECT_EQ(screen::beep_count(), 2);
}

TEST_F(screenUntypable, AWaitForAnyKeyGoesOnWaiting) {
  screen::script({"€"});
  EXPECT_FALSE(KEYBOARD()) << "a character that cannot be typed is no key waiting";
  screen::script({'q'});
  EXPECT_EQ(ASK(), 'q');
  EXPECT_EQ(screen::beep_count(), 1);
}
