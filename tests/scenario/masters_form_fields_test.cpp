// The form engine's checks name their fields: a field added in front of the others moves no check,
// no selected field and no starting field, and a name that the screen lacks is a fault the first
// run of the form shows instead of a jump to some other field.
#include <gtest/gtest.h>

#include <stdexcept>
#include <type_traits>

#include "masters/form.h"
#include "masters_fixture.h"

using namespace tillmora;
using namespace tillmora::testing;

namespace {

// Window rows of the fields (the window's corner is the screen's, so they are screen rows too).
constexpr int kExtraRow = 2, kCodeRow = 3, kTypeRow = 4;

class FormFields : public ProcedureTest, public ::testing::WithParamInterface<bool> {
 protected:
  int type_checks = 0;  // how often the type's check ran

  // A form on the customer file: the code and the type, the type's check refusing "BAD" back to
  // the code; with `extra_in_front`, the name comes first.
  FormSpec declaration(bool extra_in_front) {
    std::vector<Item> items{box(1, 1, 8, 40), entry(1, 39)};
    if (extra_in_front) items.push_back(entry(kExtraRow, 3, CST.NAME, pic_text(30)));
    items.push_back(entry(kCodeRow, 3, CST.CD, pic_text(6), UPPER));
    items.push_back(entry(kTypeRow, 3, CST.TYPE, pic_text(4), UPPER));
    items.push_back(entry(6, 39));
    items.push_back(pause(6, 39, " "));
    return FormSpec{
        .file = &files::CSTMST,
        .screen = {.row = 1, .col = 1, .height = 8, .width = 40, .items = std::move(items)},
        .start_on_change = CST.TYPE,
        .checks = {{CST.TYPE, [this](Form&) -> Check {
                      ++type_checks;
                      if (!(CST.TYPE == "BAD")) return go_on();
                      BEEP();
                      return select(CST.CD);
                    }}},
    };
  }
};

TEST_P(FormFields, AFieldAddedInFrontMovesNoCheckAndNoSelectedField) {
  const bool extra = GetParam();
  Form f(declaration(extra));
  CLEAR(CST);
  REQUEST = REQ_ADD;
  const int beeps = screen::beep_count();
  if (extra)
    run([&] { f.run(); }, {"Ann", ENTER, "A1", ENTER, "BAD", ENTER,
                          [] { EXPECT_EQ(screen::cursor().row, kCodeRow); }, CTRL_ESC});
  else
    run([&] { f.run(); }, {"A1", ENTER, "BAD", ENTER, [] { EXPECT_EQ(screen::cursor().row, kCodeRow); }, CTRL_ESC});
  EXPECT_EQ(type_checks, 1);  // the code's completion ran no check of the type's
  EXPECT_EQ(screen::beep_count(), beeps + 1);
  EXPECT_EQ(REQUEST, REQ_ADD);  // left without writing
}

TEST_P(FormFields, AChangeStartsOnTheNamedFieldWhateverComesBeforeIt) {
  Form f(declaration(GetParam()));
  CLEAR(CST);
  CST.CD = "A1";
  ASSERT_EQ(files::CSTMST.add(), 0);
  REQUEST = REQ_CHANGE;
  run([&] { f.run(); }, {[] { EXPECT_EQ(screen::cursor().row, kTypeRow); }, CTRL_ESC});
}

INSTANTIATE_TEST_SUITE_P(Declarations, FormFields, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& p) {
                           return p.param ? std::string("WithAFieldInFront") : std::string("AsDeclared");
                         });

class FormFieldFaults : public ProcedureTest {};

TEST_F(FormFieldFaults, ANameTheScreenLacksFailsWhenTheFormIsMade) {
  static const FieldTag kNowhere{"nowhere"};
  const auto screen = [] {
    return Screen{.row = 1, .col = 1, .height = 8, .width = 40,
                  .items = {entry(1, 39), entry(kCodeRow, 3, CST.CD, pic_text(6)),
                            entry(kTypeRow, 3, CST.CD, pic_text(6)), entry(6, 39), pause(6, 39, " ")}};
  };
  const auto check = [](Form&) { return go_on(); };
  struct Case {
    const char* what;
    FormSpec form;
  };
  Case cases[] = {
      {"a check of a variable no field edits",
       {.file = &files::CSTMST, .screen = screen(), .checks = {{CST.NAME, check}}}},
      {"a check of a tag no field has", {.file = &files::CSTMST, .screen = screen(), .checks = {{kNowhere, check}}}},
      {"a check of a variable two fields edit",
       {.file = &files::CSTMST, .screen = screen(), .checks = {{CST.CD, check}}}},
      {"a change starting on a variable no field edits",
       {.file = &files::CSTMST, .screen = screen(), .start_on_change = CST.TYPE}},
  };
  for (Case& c : cases) EXPECT_THROW(Form{std::move(c.form)}, std::logic_error) << c.what;
}

TEST_F(FormFieldFaults, SelectingAFieldTheScreenLacksStopsTheFormInsteadOfMovingElsewhere) {
  Form f({.file = &files::CSTMST,
          .screen = {.row = 1, .col = 1, .height = 8, .width = 40,
                     .items = {entry(1, 39), entry(kCodeRow, 3, CST.CD, pic_text(6)),
                               entry(kTypeRow, 3, CST.TYPE, pic_text(4)), entry(6, 39), pause(6, 39, " ")}},
          .checks = {{CST.CD, [](Form&) { return select(CST.NAME); }}}});
  CLEAR(CST);
  REQUEST = REQ_ADD;
  EXPECT_THROW(run([&] { f.run(); }, {"A1", ENTER}), std::logic_error);
  EXPECT_EQ(screen::current_screen(), nullptr);  // the form's window closed on the way out
}

// A check names the fields it selects: a bare number is no field.
static_assert(!std::is_convertible_v<int, Field>);

TEST_F(FormFieldFaults, ANumberVariableNamesItsOwnFieldNotTheFieldItsValueCounts) {
  static Long count;
  static constexpr int kCountRow = 2, kCountField = 2, kCodeField = 3;
  count = kCodeField;
  const auto screen = [] {
    return Screen{.row = 1, .col = 1, .height = 8, .width = 40,
                  .items = {entry(1, 39), entry(kCountRow, 3, count, pic_num(6)),
                            entry(kCodeRow, 3, CST.CD, pic_text(6)), entry(6, 39), pause(6, 39, " ")}};
  };
  Form f({.file = &files::CSTMST, .screen = screen(), .checks = {{CST.CD, [](Form&) { return select(count); }}}});
  CLEAR(CST);
  REQUEST = REQ_ADD;
  run([&] { f.run(); }, {ENTER, "A1", ENTER, [] { EXPECT_EQ(screen::cursor().row, kCountRow); }, CTRL_ESC});

  Screen s = screen();
  OpenScreen open(s);
  SELECT(count);
  EXPECT_EQ(s.state.current, kCountField);
  SELECT(kCodeField);  // a screen loop's number
  EXPECT_EQ(s.state.current, kCodeField);
}

}  // namespace
