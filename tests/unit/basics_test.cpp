// Dates, decimals and the text rules that every layer relies on.
#include <gtest/gtest.h>

#include "files/dates.h"
#include "files/decimal.h"
#include "files/fields.h"
#include "files/text.h"

using namespace tillmora;

// Day 4 for 1 January 1801 puts day 0 on 28 December 1800. By plain counting 31 December 1800
// would be 3, yet it gives 0: day_number uses 0 for whatever is no valid date, so callers must not
// take 0 for a day.
TEST(Dates, DayNumberingStartsOn28December1800) {
  EXPECT_EQ(day_number(1801, 1, 1), 4);
  EXPECT_EQ(day_number(1800, 12, 31), 0);  // outside the valid range
  EXPECT_EQ(day_number(2099, 12, 31), last_valid_day());
  EXPECT_EQ(day_number(2100, 1, 1), 0);
  // 1900 is not a leap year, 2000 is.
  EXPECT_EQ(day_number(1900, 2, 29), 0);
  EXPECT_NE(day_number(2000, 2, 29), 0);
  EXPECT_EQ(day_number(1900, 3, 1) - day_number(1900, 2, 28), 1);
}

TEST(Dates, RoundTripsEveryDayOfTheRange) {
  // A step of 37 is longer than any month, so successive samples fall in different months.
  for (int32_t d = first_valid_day(); d <= last_valid_day(); d += 37) {
    Civil c;
    ASSERT_TRUE(civil_date(d, c));
    EXPECT_EQ(day_number(c.year, c.month, c.day), d);
  }
}

struct DateCase {
  const char* text;
  int y, m, d;  // 0 = not a date
  // Kept apart from the date because 0 alone is ambiguous: an all-blank text is accepted as no
  // date, while blanks between slashes are refused, and both give day 0.
  bool ok;
};

class ParseDate : public ::testing::TestWithParam<DateCase> {};

TEST_P(ParseDate, TwoDigitYearsTakeTheNearestCentury) {
  const auto& c = GetParam();
  bool ok = false;
  // Today is pinned so that the century choice doesn't depend on the clock. From 2026, year 70 is
  // 44 years ahead as 2070 but 56 back as 1970; year 77 is 49 back as 1977 but 51 ahead as 2077.
  int32_t today_no = day_number(2026, 12, 22);
  int32_t got = parse_mmddyy(c.text, today_no, ok);
  EXPECT_EQ(ok, c.ok) << c.text;
  EXPECT_EQ(got, c.y ? day_number(c.y, c.m, c.d) : 0) << c.text;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ParseDate,
    ::testing::Values(DateCase{"03/15/92", 1992, 3, 15, true}, DateCase{"03/15/26", 2026, 3, 15, true},
                      DateCase{"12/31/70", 2070, 12, 31, true},
                      DateCase{"01/01/77", 1977, 1, 1, true},
                      DateCase{"031592", 1992, 3, 15, true},
                      DateCase{"02/29/1900", 0, 0, 0, false},
                      DateCase{"13/01/92", 0, 0, 0, false}, DateCase{"02/30/92", 0, 0, 0, false},
                      DateCase{"ab/cd/ef", 0, 0, 0, false}, DateCase{"        ", 0, 0, 0, true},
                      DateCase{"  /  /  ", 0, 0, 0, false}));

TEST(Dates, FormatsMonthDayYear) {
  EXPECT_EQ(format_mmddyy(day_number(1992, 3, 15)), "03/15/92");
  EXPECT_EQ(format_mmddyy(0), "        ");
  // Times count hundredths of a second from midnight, plus 1: midnight is 1 and 13:05 is 4710001.
  EXPECT_EQ(format_hhmm_ampm(1), "12:00AM");
  EXPECT_EQ(format_hhmm_ampm((13 * 3600 + 5 * 60) * 100 + 1), "01:05PM");
  EXPECT_EQ(format_hhmm_ampm((12 * 3600) * 100 + 1), "12:00PM");
}

TEST(Decimals, RoundHalfAwayAtTheFieldsDecimals) {
  // The double nearest 2.675 lies slightly below it, so rounding the exact binary value would give
  // 2.67. The correction for this must stay small enough that 1.004999 still rounds down.
  EXPECT_DOUBLE_EQ(round_to(2.675, 2), 2.68);
  EXPECT_DOUBLE_EQ(round_to(-2.675, 2), -2.68);
  EXPECT_DOUBLE_EQ(round_to(1.004999, 2), 1.0);
  EXPECT_EQ(cut_to_long(2.9), 2);
  EXPECT_EQ(cut_to_long(-2.9), -2);
  EXPECT_EQ(divide(5, 0), 0);
}

TEST(Decimals, PackedFieldsHoldTheirRangeAndRound) {
  Decimal<3, 2> disc;
  static_assert(sizeof(disc) == 3);
  disc = 999.99;
  EXPECT_DOUBLE_EQ(disc, 999.99);
  disc = 1000.0;  // beyond capacity: held at the largest value
  EXPECT_DOUBLE_EQ(disc, 999.99);
  Decimal<7, 2> amt;
  static_assert(sizeof(amt) == 5);
  amt = -1234567.891;
  EXPECT_DOUBLE_EQ(amt, -1234567.89);
  amt = -0.001;  // rounds to zero: one byte form for zero
  Decimal<7, 2> zero;
  std::memset(&zero, 0, sizeof zero);
  // Bytes are compared because a leftover minus sign would pass a numeric comparison with zero.
  EXPECT_EQ(std::memcmp(&amt, &zero, sizeof amt), 0);
  Long l;
  // Long cuts the fraction; rounding half away, as Decimal does, would give 3.
  l = 2.5;
  EXPECT_EQ(l, 2);
}

TEST(Texts, StoreCutsOrPadsAndCompareIgnoresTrailingBlanks) {
  Text<6> cd;
  cd = "ABCDEFGH";
  EXPECT_EQ(cd.str(), "ABCDEF");
  cd = "AB";
  EXPECT_EQ(cd.str(), "AB    ");
  EXPECT_TRUE(cd == "AB");
  EXPECT_FALSE(cd == "ab");
  EXPECT_LT(compare_padded("AB", "AB C"), 0);
  EXPECT_EQ(centre("abc", 8), "  abc   ");
}

// A field assigned from a view of itself (the report device's leading mark is dropped with
// X = X.view().substr(1)): the source and the field overlap.
TEST(Texts, AssignFromAViewOfItselfShiftsTheText) {
  Text<64> dev;
  dev = "@/tmp/report-with-a-long-name-that-fills-most-of-the-field.txt";
  // Blanking the field before copying would destroy the source, and the copy must tolerate
  // overlap.
  dev = dev.view().substr(1);
  EXPECT_EQ(dev.trimmed(), "/tmp/report-with-a-long-name-that-fills-most-of-the-field.txt");
  dev = dev.view();  // the whole field onto itself
  EXPECT_EQ(dev.trimmed(), "/tmp/report-with-a-long-name-that-fills-most-of-the-field.txt");
  dev = dev.view().substr(5, 6);
  EXPECT_EQ(dev.str(), "report" + std::string(58, ' '));
  dev = std::string_view();  // empty: all blanks
  EXPECT_TRUE(dev.blank());
}

TEST(Texts, CodePage437RoundTripsThroughUtf8) {
  std::string all;
  for (int c = 32; c < 256; ++c) all.push_back(static_cast<char>(c));
  // Starts true so that the check below proves the conversion clears it.
  bool lossy = true;
  EXPECT_EQ(utf8_to_cp437(cp437_to_utf8(all), &lossy), all);
  EXPECT_FALSE(lossy);
  EXPECT_EQ(utf8_to_cp437("caf\xC3\xA9 \xE2\x82\xAC", &lossy), "caf\x82 ?");
  EXPECT_TRUE(lossy);
  EXPECT_EQ(cp437_upper("caf\x82"), "CAF\x90");
}
