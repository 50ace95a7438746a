// Pictures: how values show and how typed text reads back.
#include <gtest/gtest.h>

#include "files/dates.h"
#include "files/fields.h"
#include "screen/picture.h"

using namespace tillmora;

// Checks both directions of a Picture: format_value turns a Value into the text shown, and
// parse_value reads typed text into a Value and tells whether it was accepted. Each direction has
// a table that drives one parameterized test. The tests after the tables cover negative input, the
// day number behind a date, and Var, which wraps a program variable and applies the rules of its
// type. Dates and times travel as plain numbers in which 0 means there is none, and so shows as
// blanks.
struct ShowCase {
  const char* what;
  Picture pic;
  Value value;
  // Compared whole, padding included, so its length is also the width expected of the picture.
  const char* shown;
};

class screenFormatValue : public ::testing::TestWithParam<ShowCase> {};

TEST_P(screenFormatValue, ShowsExactlyThePicturesWidth) {
  const auto& c = GetParam();
  EXPECT_EQ(format_value(c.pic, c.value), c.shown) << c.what;
}

// The width counts sign, digits and point: -12.5 with two decimals needs 6 characters, so it fits
// in 7 and gives five stars in 5 rather than a cut number. Rounding comes before the sign and the
// zero test, so -0.001 shows as 0.00 without a sign and 0.001 can be blank. As a double 2.675 lies
// just below its written value, yet 2.68 is expected. Times are hundredths of a second since
// midnight plus 1, so 01:05PM is 4710001 and midnight is 1, which leaves 0 for no time.
INSTANTIATE_TEST_SUITE_P(
    Pictures, screenFormatValue,
    ::testing::Values(
        ShowCase{"text pads", pic_text(6), Value("AB"), "AB    "},
        ShowCase{"text cuts", pic_text(3), Value("ABCDEF"), "ABC"},
        ShowCase{"number 7.2", pic_num(7, 2), Value(12.5), "  12.50"},
        ShowCase{"number rounds half up", pic_num(7, 2), Value(2.675), "   2.68"},
        ShowCase{"negative shows its sign in every picture", pic_num(7, 2), Value(-12.5), " -12.50"},
        ShowCase{"negative whole number", pic_num(6), Value(-2), "    -2"},
        ShowCase{"sign that does not fit shows stars", pic_num(5, 2), Value(-12.5), "*****"},
        ShowCase{"negative with sign", pic_num(7, 2, {.sign = true}), Value(-12.5), " -12.50"},
        ShowCase{"zero shows as number", pic_num(5, 2), Value(0.0), " 0.00"},
        ShowCase{"zero blank", pic_num(5, 2, {.blank_zero = true}), Value(0.0), "     "},
        ShowCase{"tiny rounds to zero, blank", pic_num(5, 2, {.blank_zero = true}), Value(0.001),
                 "     "},
        ShowCase{"negative zero has no sign", pic_num(5, 2, {.sign = true}), Value(-0.001),
                 " 0.00"},
        ShowCase{"integer width 6", pic_num(6), Value(123456), "123456"},
        ShowCase{"integer width 1", pic_num(1), Value(7), "7"},
        ShowCase{"too wide shows stars", pic_num(5, 2), Value(1234.5), "*****"},
        ShowCase{"integer rounds", pic_num(3), Value(4.5), "  5"},
        ShowCase{"date", pic_date(), Value(day_number(1992, 3, 15)), "03/15/92"},
        ShowCase{"date 2005", pic_date(), Value(day_number(2005, 12, 1)), "12/01/05"},
        ShowCase{"no date is blank", pic_date(), Value(0), "        "},
        ShowCase{"midnight", pic_time(), Value(1), "12:00AM"},
        ShowCase{"afternoon", pic_time(), Value((13 * 3600 + 5 * 60) * 100 + 1), "01:05PM"},
        ShowCase{"no time is blank", pic_time(), Value(0), "       "},
        ShowCase{"pattern", pic_pattern("##/##"), Value(1205), "12/05"},
        ShowCase{"pattern leading zeros", pic_pattern("######"), Value(42), "000042"},
        ShowCase{"pattern negative keeps its sign", pic_pattern("######"), Value(-42), "-00042"},
        ShowCase{"pattern sign that does not fit", pic_pattern("##"), Value(-42), "**"},
        ShowCase{"largest LONG", pic_num(10), Value(2147483647), "2147483647"},
        ShowCase{"smallest LONG", pic_num(11), Value(-2147483647 - 1), "-2147483648"}));

struct ReadCase {
  const char* what;
  Picture pic;
  const char* typed;
  bool ok;
  // A negative number here means "do not check", as the -1 of the date row does, so a row cannot
  // test a negative result; MinusSignsReadNegative does that.
  double number;  // checked when not negative
};

class screenParseValue : public ::testing::TestWithParam<ReadCase> {};

TEST_P(screenParseValue, ReadsTypedText) {
  const auto& c = GetParam();
  Value v;
  EXPECT_EQ(parse_value(c.pic, c.typed, v), c.ok) << c.what;
  // For refused text only the return value is checked, not what v holds.
  if (c.ok && c.number >= 0) {
    EXPECT_DOUBLE_EQ(v.as_number(), c.number) << c.what;
  }
}

// A whole-number picture judges the value and not the point: "2.00" is taken as 2 while "1.5" is
// refused, not rounded. A picture with decimals does round, so "1.006" gives 1.01. Blank text is
// accepted and reads as 0 for numbers and dates alike. A pattern's fixed characters drop out, so
// "12/05" reads as 1205.
INSTANTIATE_TEST_SUITE_P(
    Pictures, screenParseValue,
    ::testing::Values(ReadCase{"number", pic_num(7, 2), "12.5", true, 12.5},
                      ReadCase{"number rounds to decimals", pic_num(7, 2), "1.006", true, 1.01},
                      ReadCase{"leading plus", pic_num(7, 2), "+3", true, 3},
                      ReadCase{"blank is zero", pic_num(7, 2), "   ", true, 0},
                      ReadCase{"letters refused", pic_num(7, 2), "1x", false, 0},
                      ReadCase{"two points refused", pic_num(7, 2), "1.2.3", false, 0},
                      ReadCase{"whole picture takes a whole number with a point", pic_num(6), "2.00", true, 2},
                      ReadCase{"whole picture refuses a fraction", pic_num(6), "1.5", false, 0},
                      ReadCase{"date", pic_date(), "03/15/92", true, -1},
                      ReadCase{"blank date is 0", pic_date(), "        ", true, 0},
                      ReadCase{"month 13", pic_date(), "13/01/92", false, 0},
                      ReadCase{"february 30", pic_date(), "02/30/92", false, 0},
                      ReadCase{"time", pic_time(), "01:05PM", true, (13 * 3600 + 5 * 60) * 100 + 1},
                      ReadCase{"not a time", pic_time(), "25:99", false, 0},
                      ReadCase{"pattern digits", pic_pattern("##/##"), "12/05", true, 1205}));

// The sign may stand before or after the digits, and blanks around the number do not matter.
TEST(screenParseValue, MinusSignsReadNegative) {
  for (const char* typed : {"-3", "3-", " -3.00"}) {
    Value v;
    ASSERT_TRUE(parse_value(pic_num(7, 2), typed, v)) << typed;
    EXPECT_DOUBLE_EQ(v.as_number(), -3) << typed;
  }
}

TEST(screenParseValue, DateReadsAsTheDayNumber) {
  Value v;
  ASSERT_TRUE(parse_value(pic_date(), "03/15/92", v));
  Civil c;
  ASSERT_TRUE(civil_date(static_cast<int32_t>(v.as_number()), c));
  EXPECT_EQ(c.month, 3);
  EXPECT_EQ(c.day, 15);
  // Only two digits of the year are typed, so the century that parse_value picks is left open
  // here.
  EXPECT_EQ(c.year % 100, 92);
}

// The test is on the value, not its type: 2.0 is a double but has no fraction, so a Long takes it.
TEST(screenVar, AWholeNumberVariableTakesNoFraction) {
  Long l;
  Decimal<7, 2> d;
  EXPECT_TRUE(Var(l).takes(Value(2.0)));
  EXPECT_FALSE(Var(l).takes(Value(1.5)));
  EXPECT_TRUE(Var(d).takes(Value(1.5)));
}

// Unlike takes, set does not refuse a value that does not fit the variable but converts it: text
// is cut to its length, a Long drops the fraction and a Decimal rounds, so 2.675 becomes 2.68.
TEST(screenVar, StoresByTheFieldsRules) {
  Text<4> t;
  Var(t).set(Value("ABCDEF"));
  EXPECT_EQ(t.str(), "ABCD");
  Long l;
  Var(l).set(Value(-7.9));
  EXPECT_EQ(l.get(), -7);  // cut toward zero
  Decimal<7, 2> d;
  Var(d).set(Value(2.675));
  EXPECT_DOUBLE_EQ(d.get(), 2.68);
  int i = 0;
  // Text and numbers convert both ways: "42" goes into an int as 42, and 12.5 goes into a string
  // as "12.5" without padding.
  Var(i).set(Value("42"));
  EXPECT_EQ(i, 42);
  std::string s;
  Var(s).set(Value(12.5));
  EXPECT_EQ(s, "12.5");
  EXPECT_EQ(Var(t).get().text, "ABCD");
}
