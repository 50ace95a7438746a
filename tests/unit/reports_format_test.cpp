// The formats of report layouts: what each notation prints, to exactly its width.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>

#include "files/dates.h"
#include "reports/report_format.h"

using namespace tillmora;

namespace {

struct FormatCase {
  const char* format;
  Cell value;
  const char* shown;
};

std::ostream& operator<<(std::ostream& os, const FormatCase& c) {
  return os << c.format << " -> '" << c.shown << "'";
}

// Clock value (hundredths since midnight plus one) of a time of day.
double clock_of(int h, int m) { return (h * 3600 + m * 60) * 100.0 + 1; }

class reports_format : public ::testing::TestWithParam<FormatCase> {};

TEST_P(reports_format, PrintsTheLayoutText) {
  const auto& c = GetParam();
  std::string out = format_cell(parse_format(c.format), c.value);
  EXPECT_EQ(out, c.shown);
  Format f = parse_format(c.format);
  if (f.width > 0) {
    EXPECT_EQ(out.size(), static_cast<std::size_t>(f.width));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Numbers, reports_format,
    ::testing::Values(
        // Thousands separators and decimals.
        FormatCase{"N10.2g", 1234.5, "  1,234.50"}, FormatCase{"N10.2g", 999.999, "  1,000.00"},
        FormatCase{"N15.2g", 1234567.891, "   1,234,567.89"},
        FormatCase{"N9.2g", 123.4, "   123.40"}, FormatCase{"N15.2g", 0.0, "           0.00"},
        FormatCase{"N7.4", 8.25, " 8.2500"}, FormatCase{"N8.3", 0.5, "   0.500"},
        // Without '-' a negative value prints without any sign; with it, a leading minus.
        FormatCase{"N10.2", -1234.5, "   1234.50"}, FormatCase{"N-10.2g", -1234.5, " -1,234.50"},
        FormatCase{"N-9.2", 12.0, "    12.00"}, FormatCase{"N-6.2", -0.004, "  0.00"},
        FormatCase{"N6.2", -0.004, "  0.00"},
        // Rounding to nearest, halves away from zero, also for the values a double misses.
        FormatCase{"N6.2", 2.675, "  2.68"}, FormatCase{"N-6.2", -2.675, " -2.68"},
        FormatCase{"N5", 42.5, "   43"}, FormatCase{"N3", 7.0, "  7"},
        FormatCase{"N6", 0.0, "     0"},
        // Floating dollar sign, with the minus in front of it.
        FormatCase{"N$9.2", 12.5, "   $12.50"}, FormatCase{"N-$9.2", -12.5, "  -$12.50"},
        FormatCase{"N$-9.2", -12.5, "  -$12.50"},
        FormatCase{"N$14.2g", 1234567.891, " $1,234,567.89"},
        FormatCase{"N$12.2g", 0.0, "       $0.00"},
        // Blank when zero: 0, and what rounds to 0, prints as blanks; anything else as usual.
        FormatCase{"N-9.2b", 0.0, "         "}, FormatCase{"N-9.2b", 0.004, "         "},
        FormatCase{"N-9.2b", -0.004, "         "}, FormatCase{"N-9.2b", -5.0, "    -5.00"},
        FormatCase{"N9.2gb", 1500.0, " 1,500.00"},
        // A value that does not fit never prints cut: it drops its separators and dollar sign,
        // and when the digits alone do not fit, asterisks fill the width.
        FormatCase{"N5.2", 123.456, "*****"}, FormatCase{"N-5.2", -99.99, "*****"},
        FormatCase{"N4", -999.0, " 999"}, FormatCase{"N-4", -999.0, "-999"},
        FormatCase{"N-3", -999.0, "***"}, FormatCase{"N9.2g", 1234567.0, "*********"},
        FormatCase{"N$5.2", 9.99, "$9.99"}, FormatCase{"N$5.2", 10.0, "10.00"},
        FormatCase{"N$5.2", 100.0, "*****"},
        FormatCase{"N$12.2g", 999999.99, " $999,999.99"}, FormatCase{"N$12.2g", 1188645.74, "  1188645.74"},
        FormatCase{"N9.2g", 531043.30, "531043.30"}, FormatCase{"N9.2g", 99999.99, "99,999.99"},
        FormatCase{"N-$12.2g", -1188645.74, " -1188645.74"}, FormatCase{"N-$12.2g", -123456789.0, "************"},
        FormatCase{"N-9.2g", -531043.3, "*********"}, FormatCase{"N10.2", 12345678.9, "**********"},
        FormatCase{"N9.2gb", 1234567.0, "*********"}, FormatCase{"N$6g", 123456.0, "123456"},
        FormatCase{"N10.2", std::numeric_limits<double>::quiet_NaN(), "**********"},
        FormatCase{"N10.2", 1e30, "**********"}));

INSTANTIATE_TEST_SUITE_P(
    DatesTimesTexts, reports_format,
    ::testing::Values(
        FormatCase{"D8", static_cast<double>(day_number(2024, 3, 5)), "03/05/24"},
        FormatCase{"D8", static_cast<double>(day_number(1999, 12, 31)), "12/31/99"},
        FormatCase{"D8", 0.0, "        "}, FormatCase{"T7", clock_of(13, 5), "01:05PM"},
        FormatCase{"T7", clock_of(0, 0), "12:00AM"}, FormatCase{"T7", clock_of(12, 30), "12:30PM"},
        FormatCase{"T7", 0.0, "       "}, FormatCase{"S5", std::string("ABCDEFG"), "ABCDE"},
        FormatCase{"S5", std::string("AB"), "AB   "}, FormatCase{"S", std::string("AB "), "AB "},
        FormatCase{"S6", 42.0, "42    "},
        // A text given to a number format keeps the width.
        FormatCase{"N6", std::string("ABC"), "ABC   "}));

// Whether a figure came out as asterisks (a report then says so on its last line), and the form
// the screens that use these formats show: the full form or asterisks, never the plain fallback.
struct StarCase {
  const char* format;
  double value;
  bool starred;
  const char* screen;
};

class reports_format_stars : public ::testing::TestWithParam<StarCase> {};

TEST_P(reports_format_stars, TellsWhenAFigureCameOutAsAsterisks) {
  const StarCase& c = GetParam();
  const Format f = parse_format(c.format);
  EXPECT_EQ(format_figure(f, c.value).starred, c.starred) << c.format << " " << c.value;
  bool starred = false;
  EXPECT_EQ(format_cell(f, c.value, &starred), format_figure(f, c.value).text);
  EXPECT_EQ(starred, c.starred);
  EXPECT_EQ(format_number(f, c.value), c.screen);
}

INSTANTIATE_TEST_SUITE_P(
    Figures, reports_format_stars,
    ::testing::Values(StarCase{"N$12.2g", 1188645.74, false, "************"},
                      StarCase{"N9.2g", 531043.30, false, "*********"},
                      StarCase{"N9.2g", 1234.5, false, " 1,234.50"},
                      StarCase{"N10.2", 12345678.9, true, "**********"},
                      StarCase{"N-9.2b", 0.0, false, "         "},
                      StarCase{"N10.2", std::numeric_limits<double>::infinity(), true, "**********"}));

TEST(reports_format_stars, TextsAndDatesNeverStar) {
  bool starred = false;
  format_cell(parse_format("S3"), std::string("ABCDEF"), &starred);
  format_cell(parse_format("N3"), std::string("ABCDEF"), &starred);
  format_cell(parse_format("D8"), 1e12, &starred);
  EXPECT_FALSE(starred);
  format_cell(parse_format("N3"), 1000.0, &starred);
  EXPECT_TRUE(starred);
  format_cell(parse_format("N3"), 1.0, &starred);
  EXPECT_TRUE(starred) << "a figure that fits leaves the flag as it was";
}

TEST(reports_format_notation, FlagsAreRead) {
  Format f = parse_format("N-$12.2gb");
  EXPECT_EQ(f.kind, Format::Kind::Number);
  EXPECT_EQ(f.width, 12);
  EXPECT_EQ(f.decimals, 2);
  EXPECT_TRUE(f.minus && f.dollar && f.grouped && f.blank_when_zero);
  Format plain = parse_format("N6");
  EXPECT_FALSE(plain.minus || plain.dollar || plain.grouped || plain.blank_when_zero);
  EXPECT_EQ(plain.decimals, 0);
}

TEST(reports_format_notation, BadNotationIsRefusedWhenDeclared) {
  for (const char* bad : {"", "X5", "N", "N0", "N5.5", "N-", "N--5", "N5.2x", "N5.2gg", "D6", "T8",
                          "S0", "S5x", "N5.", "N256", "n5"})
    EXPECT_THROW(parse_format(bad), std::invalid_argument) << "'" << bad << "'";
}

}  // namespace
