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
//                       A value that does not fit in w columns prints as w asterisks, so that a
//                       cut amount can never be read as a plausible wrong one.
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

std::string format_number(const Format& f, double value);
// Any value in any format: a number given to S prints in its shortest decimal form, a text given
// to N, D or T prints cut or padded in the format's width.
std::string format_cell(const Format& f, const Cell& value);

}  // namespace tillmora
