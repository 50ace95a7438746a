// Day numbers and times of day as the whole program keeps them.
// A date is a LONG day number: days since 28 December 1800, so 1 January 1801 is day 4; valid
// dates run from 1 January 1801 to 31 December 2099; 0 means "no date". A time of day counts
// hundredths of a second since midnight plus one (1 is 00:00:00.00).
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace tillmora {

constexpr int32_t kFirstValidYear = 1801;
constexpr int32_t kLastValidYear = 2099;

// The day number of a calendar date, or 0 when the date is not valid or outside the range.
int32_t day_number(int year, int month, int day);
struct Civil {
  int year = 0, month = 0, day = 0;
};
// The calendar date of a day number; false (and a zero date) for 0 or a day outside the range.
bool civil_date(int32_t day_no, Civil& out);
int32_t first_valid_day();
int32_t last_valid_day();

// mm/dd/yy, 8 characters; blanks for 0 or a day outside the range.
std::string format_mmddyy(int32_t day_no);

// Reads typed mm/dd/yy text (separators '/', '-' or '.', or 6 digits in a row). A two-digit year
// takes the century that puts it nearest to `today` (within 50 years) inside the valid range; a
// four-digit year is taken as typed. Blank text gives 0 with ok = true; text that is not a valid
// date gives 0 with ok = false.
int32_t parse_mmddyy(std::string_view text, int32_t today, bool& ok);

// The system clock's local time as "YYYY-MM-DD HH:MM:SS".
std::string now_text();
// Today's day number from the system clock (local time).
int32_t today();
// The time of day from the system clock: hundredths since midnight plus one.
int32_t clock_now();
// hh:mmAM, 7 characters, 12-hour clock (hour 0 shown as 12); blanks for 0.
std::string format_hhmm_ampm(int32_t clock_value);
// Reads typed "hh:mm" with optional AM/PM; 0 with ok=false when not a time, 0 with ok=true blank.
int32_t parse_hhmm_ampm(std::string_view text, bool& ok);

}  // namespace tillmora
