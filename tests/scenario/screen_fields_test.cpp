// Field editing through ACCEPT on the memory screen: Esc rules, invisible fields, required
// fields, alerted keys, pictures on entry, the list bar and pause fields.
#include <gtest/gtest.h>

#include "files/dates.h"
#include "files/fields.h"
#include "scenario/screen_fixture.h"

using namespace tillmora;
using tillmora::testing::ScreenTest;

namespace {

// A form-like window: invisible start field, two text fields, invisible end field.
struct Form {
  Text<10> a, b;
  Screen s;
  explicit Form(int options_a = 0) {
    a = "ALPHA";
    b = "BRAVO";
    s = Screen{.row = 5, .col = 10, .height = 8, .width = 40, .colour = 0x3F,
               .items = {box(1, 1, 8, 40, DOUBLE), entry(2, 2), text(3, 3, "First :"),
                         entry(3, 12, a, pic_text(10), options_a), text(4, 3, "Second:"),
                         entry(4, 12, b, pic_text(10)), entry(7, 39)}};
  }
  // Screen rows of the two visible fields.
  static constexpr int row_a = 7, row_b = 8, col = 21;
};

}  // namespace

class screenFields : public ScreenTest {};

TEST_F(screenFields, EscRestoresAChangedFieldThenASecondEscGoesBack) {
  Form f;
  OPEN_SCREEN(f.s);
  SELECT(3);  // field "Second"
  screen::script({"XY"});
  screen::push_action([] { EXPECT_EQ(screen::text_at(Form::row_b, Form::col, 10), "XYAVO     "); });
  screen::push_key(ESC);
  screen::push_action([] {
    EXPECT_EQ(screen::text_at(Form::row_b, Form::col, 10), "BRAVO     ");
    EXPECT_EQ(screen::cursor().row, Form::row_b);  // still in the field
  });
  screen::push_key(ESC);
  screen::push_action([] { EXPECT_EQ(screen::cursor().row, Form::row_a); });
  screen::push_key(ENTER);
  EXPECT_EQ(ACCEPT(), 2);
  EXPECT_EQ(KEYCODE(), ENTER);
  EXPECT_EQ(f.b.str(), "BRAVO     ");
  EXPECT_EQ(screen::keys_left(), 0u);
}

TEST_F(screenFields, EscOnTheFirstVisibleFieldReachesInvisibleField1) {
  Form f;
  OPEN_SCREEN(f.s);
  SELECT(2);
  screen::push_key(ESC);
  EXPECT_EQ(ACCEPT(), 1);
  EXPECT_EQ(FIELD(), 1);
  EXPECT_EQ(KEYCODE(), 256);
  // The next ACCEPT goes on forward from the invisible field.
  screen::push_key(ENTER);
  EXPECT_EQ(ACCEPT(), 2);
}

TEST_F(screenFields, InvisibleFieldsEndAcceptAtOnceInBothDirections) {
  Form f;
  OPEN_SCREEN(f.s);
  EXPECT_EQ(ACCEPT(), 1);  // field 1 is current at the start: no key needed
  screen::script({ENTER, ENTER});
  EXPECT_EQ(ACCEPT(), 2);
  EXPECT_EQ(ACCEPT(), 3);
  EXPECT_EQ(ACCEPT(), 4);  // the end field
  EXPECT_EQ(LASTFIELD(), 4);
}

TEST_F(screenFields, EscOnAVisibleFirstFieldReturns) {
  Text<5> v;
  v = "";
  Screen s{.row = 1, .col = 1, .height = 3, .width = 20, .items = {entry(2, 2, v, pic_text(5))}};
  OPEN_SCREEN(s);
  screen::push_key(ESC);
  EXPECT_EQ(ACCEPT(), 1);
  EXPECT_EQ(KEYCODE(), ESC);
}

TEST_F(screenFields, RequiredBlankFieldRefusesEnterButAlertedKeyEndsAccept) {
  Form f(REQUIRED);
  f.a = "";
  OPEN_SCREEN(f.s);
  ALERT(CTRL_ENTER);
  SELECT(2);
  screen::push_key(ENTER);
  screen::push_action([] {
    EXPECT_EQ(screen::beep_count(), 1);
    EXPECT_EQ(screen::cursor().row, Form::row_a);
  });
  screen::push_key(CTRL_ENTER);
  EXPECT_EQ(ACCEPT(), 2);
  EXPECT_EQ(KEYCODE(), CTRL_ENTER);
  EXPECT_TRUE(f.a.blank());
}

class screenAlertedEditingKey : public ScreenTest, public ::testing::WithParamInterface<int> {};

TEST_P(screenAlertedEditingKey, EndsAcceptInsteadOfEditingAndKeepsTheTypedText) {
  const int key = GetParam();
  Form f;
  f.a = "";
  OPEN_SCREEN(f.s);
  ALERT(key);
  SELECT(2);
  screen::script({"AB", key});
  EXPECT_EQ(ACCEPT(), 2);
  EXPECT_EQ(KEYCODE(), key);
  EXPECT_EQ(f.a.trimmed(), "AB");
  // The field stays current.
  screen::script({ENTER});
  EXPECT_EQ(ACCEPT(), 2);
}

INSTANTIATE_TEST_SUITE_P(Keys, screenAlertedEditingKey,
                         ::testing::Values(CTRL_ENTER, BACKSPACE, LEFT, INS, ESC, F1, ENTER, 'x'));

TEST_F(screenFields, SeventeenthAlertChangesNothingAndAlertWithoutArgumentsFreesAll) {
  Text<10> v;
  v = "";
  Screen s{.row = 1, .col = 1, .height = 3, .width = 20, .items = {entry(2, 2, v, pic_text(10))}};
  OPEN_SCREEN(s);
  for (char c = 'a'; c < 'a' + 15; ++c) ALERT(c);  // 15 keys
  ALERT(F2, F1);                                   // the 16th, a range given backwards
  ALERT('z');                                      // a 17th: no effect
  screen::script({"z", F1});
  EXPECT_EQ(ACCEPT(), 1);
  EXPECT_EQ(KEYCODE(), F1);
  EXPECT_EQ(v.trimmed(), "z");
  ALERT();
  screen::script({"a", ENTER});
  EXPECT_EQ(ACCEPT(), 1);
  EXPECT_EQ(KEYCODE(), ENTER);
  EXPECT_EQ(v.trimmed(), "a");
}

TEST_F(screenFields, UntouchedDateKeepsItsExactValue) {
  // 15 March 1892 shows as 03/15/92, which typed in would read as 1992.
  Long d;
  d = day_number(1892, 3, 15);
  const int32_t before = d;
  Screen s{.row = 1, .col = 1, .height = 3, .width = 20, .items = {entry(2, 2, d, pic_date(), INSERT)}};
  OPEN_SCREEN(s);
  EXPECT_EQ(screen::text_at(2, 2, 8), "03/15/92");
  UPDATE();
  EXPECT_EQ(d.get(), before);
  screen::script({RIGHT, LEFT, ENTER});  // visited, moved about, not changed
  ACCEPT();
  EXPECT_EQ(d.get(), before);
  DISPLAY();
  UPDATE(1, 1);
  EXPECT_EQ(d.get(), before);
  // Typed text is read: the same digits typed now mean 1992.
  screen::script({"03/15/92", ENTER});
  ACCEPT();
  EXPECT_EQ(d.get(), day_number(1992, 3, 15));
}

TEST_F(screenFields, InvalidTypedDateBeepsAndStays) {
  Long d;
  d = day_number(2001, 2, 3);
  Screen s{.row = 1, .col = 1, .height = 3, .width = 20,
           .items = {entry(2, 2, d, pic_date()), entry(2, 12)}};
  OPEN_SCREEN(s);
  screen::script({"13/45/92", ENTER});
  screen::push_action([] {
    EXPECT_EQ(screen::beep_count(), 1);
    EXPECT_EQ(screen::text_at(2, 2, 8), "13/45/92");
    EXPECT_EQ(screen::cursor().row, 2);
    EXPECT_LT(screen::cursor().col, 10);
  });
  screen::script({ESC, ESC});
  EXPECT_EQ(ACCEPT(), 1);
  EXPECT_EQ(KEYCODE(), ESC);
  EXPECT_EQ(d.get(), day_number(2001, 2, 3));
  EXPECT_EQ(screen::text_at(2, 2, 8), "02/03/01");
}

TEST_F(screenFields, NumberFieldTakesDigitsSignAndPointAndShowsByItsPicture) {
  Decimal<7, 2> amount;
  amount = 12.5;
  Screen s{.row = 1, .col = 1, .height = 3, .width = 20,
           .items = {entry(2, 2, amount, pic_num(9, 2, {.sign = true})), entry(2, 15)}};
  OPEN_SCREEN(s);
  EXPECT_EQ(screen::text_at(2, 2, 9), "    12.50");
  screen::script({"-3x.256", ENTER});  // the first character replaces the value; 'x' beeps
  ACCEPT();
  EXPECT_EQ(screen::beep_count(), 1);
  EXPECT_DOUBLE_EQ(amount.get(), -3.26);
  EXPECT_EQ(screen::text_at(2, 2, 9), "    -3.26");
}

TEST_F(screenFields, TypingRules) {
  Text<4> code;
  code = "";
  Text<4> other;
  other = "";
  Screen s{.row = 1, .col = 1, .height = 3, .width = 30,
           .items = {entry(2, 2, code, pic_text(4), UPPER | AUTOCOMPLETE),
                     entry(2, 10, other, pic_text(4)), entry(2, 20)}};
  OPEN_SCREEN(s);
  // Upper case and auto-complete: the fourth character completes the field.
  screen::script({"abcd"});
  EXPECT_EQ(ACCEPT(), 1);
  EXPECT_EQ(code.str(), "ABCD");
  EXPECT_EQ(KEYCODE(), 'd');
  // Without auto-complete a full field beeps; a character the code page lacks beeps too.
  screen::script({"wxyz", "q", "€", ENTER});
  EXPECT_EQ(ACCEPT(), 2);
  EXPECT_EQ(other.str(), "wxyz");
  EXPECT_EQ(screen::beep_count(), 2);
}

TEST_F(screenFields, InsTogglesTheModeOnlyInsideTheField) {
  Text<6> a, b;
  a = "ABC";
  b = "XYZ";
  Screen s{.row = 1, .col = 1, .height = 3, .width = 30,
           .items = {entry(2, 2, a, pic_text(6)), entry(2, 10, b, pic_text(6)), entry(2, 20)}};
  OPEN_SCREEN(s);
  screen::script({INS, "1", ENTER, "2", ENTER});  // insert in field 1; field 2 overwrites again
  ACCEPT();
  ACCEPT();
  EXPECT_EQ(a.trimmed(), "1ABC");
  EXPECT_EQ(b.trimmed(), "2YZ");
}

TEST_F(screenFields, ShiftTabGoesBackAndTabGoesOn) {
  Form f;
  OPEN_SCREEN(f.s);
  SELECT(3);
  screen::script({SHIFT_TAB});
  screen::push_action([] { EXPECT_EQ(screen::cursor().row, Form::row_a); });
  screen::script({TAB});
  EXPECT_EQ(ACCEPT(), 2);
  EXPECT_EQ(KEYCODE(), TAB);
}

TEST_F(screenFields, PauseFieldWaitsForOneKey) {
  Form f;
  Screen s{.row = 1, .col = 1, .height = 5, .width = 40,
           .items = {entry(2, 2, f.a, pic_text(10)), pause(3, 2, "Press Enter to Delete")}};
  OPEN_SCREEN(s);
  SELECT(2);
  screen::script({'x'});
  EXPECT_EQ(ACCEPT(), 2);
  EXPECT_EQ(KEYCODE(), 'x');
  SELECT(2);
  screen::script({ESC});  // back to field 1, which then gets Enter
  screen::push_action([] { EXPECT_EQ(screen::cursor().row, 2); });
  screen::script({ENTER});
  EXPECT_EQ(ACCEPT(), 1);
}

TEST_F(screenFields, ListBarMovesWithinTheRowsInUseAndEndsOnOtherKeys) {
  ListBar bar{.current = 1, .in_use = 3};
  Screen s{.row = 1, .col = 1, .height = 12, .width = 40, .colour = 0x1B,
           .items = {list(3, 2, 30, 4, 2, bar)}};
  OPEN_SCREEN(s);
  screen::script({DOWN, DOWN});
  screen::push_action([] {
    // Row 3 of the list: screen rows 7 and 8 are highlighted, the rest not.
    EXPECT_EQ(screen::attr_at(7, 2), 0x70);
    EXPECT_EQ(screen::attr_at(8, 31), 0x70);
    EXPECT_EQ(screen::attr_at(3, 2), 0x1B);
  });
  screen::script({DOWN});  // the last row in use: ends ACCEPT
  ACCEPT();
  EXPECT_EQ(KEYCODE(), DOWN);
  EXPECT_EQ(bar.current, 3);
  EXPECT_EQ(screen::attr_at(7, 2), 0x1B);  // the bar is gone between ACCEPTs
  screen::script({LEFT, RIGHT, UP, UP, UP});
  ACCEPT();
  EXPECT_EQ(KEYCODE(), UP);
  EXPECT_EQ(bar.current, 1);
  screen::script({"a"});
  ACCEPT();
  EXPECT_EQ(KEYCODE(), 'a');
  EXPECT_EQ(FIELD(), 1);
}

TEST_F(screenFields, IdleProcedureRunsWhileWaiting) {
  int calls = 0;
  IDLE([&] { ++calls; }, 0);
  screen::script({'a', 'b'});
  ASK();
  ASK();
  EXPECT_GE(calls, 2);
  IDLE();
  screen::script({'c'});
  ASK();
  EXPECT_EQ(KEYCODE(), 'c');
  EXPECT_GE(calls, 2);
  EXPECT_LE(calls, 2);
}

TEST_F(screenFields, KeyboardSeesOnlyKeysTypedTogether) {
  screen::script({"AB", ENTER});
  EXPECT_EQ(ASK(), 'A');
  EXPECT_TRUE(KEYBOARD());
  EXPECT_EQ(ASK(), 'B');
  EXPECT_FALSE(KEYBOARD());  // Enter comes later
  EXPECT_EQ(ASK(), ENTER);
}

TEST_F(screenFields, ScriptRunningOutThrows) {
  EXPECT_THROW(ASK(), screen::ScriptExhausted);
}

TEST_F(screenFields, SoundSwitchedOffSilencesTheLayersBeeps) {
  BEEP(-1, 0);
  BEEP();
  EXPECT_EQ(screen::beep_count(), 0);
  BEEP(-1, 1);
  BEEP();
  EXPECT_EQ(screen::beep_count(), 1);
}
