// The field formats of report layouts: numbers, dates, times and texts, each formatted to
// exactly its width. Pure functions of a format and a value; nothing here touches a device.
#pragma once
#include <string>
#include <string_view>
#include <variant>

namespace tillmora {

// Notation (the same as the layouts use):
//   N[-][$]w[.d][g][b]  number right-aligned in w columns with d decimals (none without .d);
//                       - negative values get a leading minus (without it a negative value prints
//                       without any sign); $ a floating dollar sign right before the first digit
//                       (a minus goes before the dollar: -$12.50); g thousands separators in the
//                       whole part; b blank when zero (a value that rounds to 0 prints as blanks).
//                       The flags - and $ may come in either order, g and b likewise.
//                       A figure too wide for w columns first drops its thousands separators
//                       and its dollar sign (a busy shop's totals outgrow the layouts); when the
//                       digits alone do not fit either it prints as w asterisks, so that a cut
//                       amount can never be read as a plausible wrong one.
//   D8                  a date (day number) as mm/dd/yy; blanks for 0 or a day out of range.
//   T7                  a time of day (clock value) as hh:mm and AM/PM; blanks for 0.
//   Sw                  text left-aligned in w columns, cut or padded with blanks.
//   S                   text as it is (a Text<N> field keeps its own width N).
struct Format {
  enum class Kind { Number, Date, Time, Text };
  Kind kind = Kind::Text;
  int width = 0;  // 0 only for S: the value's own length
  int decimals = 0;
  bool minus = false;
  bool dollar = false;
  bool grouped = false;
  bool blank_when_zero = false;
};

// Throws std::invalid_argument naming the text when it is not a format of the notation above
// (a layout with a bad format is a programming error, caught when the layout is declared).
Format parse_format(std::string_view notation);

// A value as a field holds it when the section is printed.
using Cell = std::variant<double, std::string>;

// A number in a report field: its text (exactly the width) and whether it came out as asterisks.
struct Figure {
  std::string text;
  bool starred = false;
};
Figure format_figure(const Format& f, double value);

// The figure in its full form only, asterisks when that does not fit: for the screens that show
// amounts in these formats, whose columns are sized for them.
std::string format_number(const Format& f, double value);

// Any value in any format: a number given to S prints in its shortest decimal form, a text given
// to N, D or T prints cut or padded in the format's width; numbers as format_figure. `starred`,
// when given, is set when the value came out as asterisks (and left alone otherwise).
std::string format_cell(const Format& f, const Cell& value, bool* starred = nullptr);

// The same, written into `line` at offset `at` (exactly the format's width; the line grows with
// blanks as needed, and what was there is overwritten), without a string of its own: the report
// layer renders its sections so.
void put_cell(std::string& line, std::size_t at, const Format& f, const Cell& value, bool* starred = nullptr);
void put_value(std::string& line, std::size_t at, const Format& f, std::string_view text, bool* starred = nullptr);
void put_value(std::string& line, std::size_t at, const Format& f, double number, bool* starred = nullptr);

// The last line of a report in which a figure came out as asterisks.
inline constexpr std::string_view kStarredFigureNote = "* A figure too wide for its column is printed as asterisks";

}  // namespace tillmora
