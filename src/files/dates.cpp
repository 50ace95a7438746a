/*
 * Converts between the program's day numbers and clock values, calendar dates and typed or shown
 * text. Dates pass through a count of days from 1970, which kEpoch shifts to the program's own day
 * zero. The parsers return 0 both for blank and for bad text, so callers must look at `ok` to tell
 * them apart.
 */
#include "files/dates.h"

#include <cctype>
#include <cstdio>
#include <ctime>
#include <sys/time.h>

namespace tillmora {
namespace {

// Days from 1970-01-01 of a proleptic Gregorian date (H. Hinnant's algorithm). Inside the valid
// range the Gregorian rule equals the stated one: every fourth year except 1900.
constexpr int64_t days_from_civil(int64_t y, unsigned m, unsigned d) {
  // Years are counted from March, so January and February belong to the year before and a leap day
  // falls at the very end, where it shifts no other month.
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  // Days since 1 March. For 1 May the month index is 2, and (153 * 2 + 2) / 5 gives 61, the days
  // of March and April together. The -3 wraps as an unsigned number and the sum wraps back.
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // 400 years always have 146097 days; 719468 is the distance from 1 March of year 0 to 1 January
  // 1970.
  return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

void civil_from_days(int64_t z, int& y, int& m, int& d) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  // The leap days passed so far are taken out before dividing by 365; otherwise the last days of a
  // long cycle would land in the next year.
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t yy = static_cast<int64_t>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  y = static_cast<int>(yy + (m <= 2));
}

// Known at compile time, so that day numbers are right also in other files' static objects.
constexpr int64_t kEpoch = days_from_civil(1800, 12, 28);

bool leap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }
int month_days(int y, int m) {
  static const int n[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && leap(y) ? 29 : n[m - 1];
}

}  // namespace

int32_t day_number(int year, int month, int day) {
  // The month is tested before month_days is called, because that function uses it as an array
  // index without a check.
  if (year < kFirstValidYear || year > kLastValidYear || month < 1 || month > 12 || day < 1 ||
      day > month_days(year, month))
    return 0;
  return static_cast<int32_t>(days_from_civil(year, month, day) - kEpoch);
}

int32_t first_valid_day() { return day_number(kFirstValidYear, 1, 1); }
int32_t last_valid_day() { return day_number(kLastValidYear, 12, 31); }

bool civil_date(int32_t day_no, Civil& out) {
  out = {};
  if (day_no < first_valid_day() || day_no > last_valid_day()) return false;
  civil_from_days(day_no + kEpoch, out.year, out.month, out.day);
  return true;
}

std::string format_mmddyy(int32_t day_no) {
  Civil c;
  if (!civil_date(day_no, c)) return std::string(8, ' ');
  char buf[16];
  // The century is lost here: 1901 and 2001 both show as 01, and parse_mmddyy has to choose one
  // again.
  std::snprintf(buf, sizeof buf, "%02d/%02d/%02d", c.month, c.day, c.year % 100);
  return buf;
}

int32_t parse_mmddyy(std::string_view text, int32_t today_no, bool& ok) {
  ok = true;
  std::size_t b = 0, e = text.size();
  while (b < e && text[b] == ' ') ++b;
  while (e > b && text[e - 1] == ' ') --e;
  text = text.substr(b, e - b);
  if (text.empty()) return 0;
  ok = false;
  int parts[3] = {0, 0, 0};
  int digits[3] = {0, 0, 0};
  bool all_digits = true;
  for (char ch : text)
    if (!std::isdigit(static_cast<unsigned char>(ch))) all_digits = false;
  if (all_digits) {
    // Six digits end in a two-digit year and eight in a four-digit one: 010299 is read as 1, 2 and
    // 99.
    if (text.size() != 6 && text.size() != 8) return 0;
    parts[0] = (text[0] - '0') * 10 + (text[1] - '0');
    parts[1] = (text[2] - '0') * 10 + (text[3] - '0');
    parts[2] = 0;
    for (std::size_t i = 4; i < text.size(); ++i) parts[2] = parts[2] * 10 + (text[i] - '0');
    digits[2] = static_cast<int>(text.size() - 4);
  } else {
    int k = 0;
    bool in_number = false;
    for (char ch : text) {
      if (std::isdigit(static_cast<unsigned char>(ch))) {
        // A fourth number is refused before it could be written past the end of `parts`.
        if (k > 2) return 0;
        parts[k] = parts[k] * 10 + (ch - '0');
        if (++digits[k] > 4) return 0;
        in_number = true;
      } else if (ch == '/' || ch == '-' || ch == '.' || ch == ' ') {
        // A separator must follow a digit, so "1//2/20" and "1 / 2 / 20" are both refused; a blank
        // counts as a separator too.
        if (!in_number) return 0;
        ++k;
        in_number = false;
      } else {
        return 0;
      }
    }
    if (k != 2 || !in_number) return 0;
    if (digits[0] > 2 || digits[1] > 2) return 0;
  }
  int year = parts[2];
  if (digits[2] <= 2) {
    // Two digits: the century nearest to today, inside the valid range.
    Civil now;
    int this_year = civil_date(today_no, now) ? now.year : 2000;
    int best = -1;
    for (int century = 1800; century <= 2000; century += 100) {
      int y = century + year;
      if (y < kFirstValidYear || y > kLastValidYear) continue;
      // With today in 2024, 80 gives 1980 (44 years away) rather than 2080 (56 away). On a tie the
      // earlier century stays, as the test is a strict "less than": 74 gives 1974, not 2074.
      if (best < 0 || std::abs(y - this_year) < std::abs(best - this_year)) best = y;
    }
    if (best < 0) return 0;
    year = best;
  } else if (digits[2] != 4) {
    return 0;
  }
  int32_t d = day_number(year, parts[0], parts[1]);
  if (d == 0) return 0;
  ok = true;
  return d;
}

int32_t today() {
  std::time_t t = std::time(nullptr);
  std::tm lt{};
  localtime_r(&t, &lt);
  return day_number(lt.tm_year + 1900, lt.tm_mon + 1, lt.tm_mday);
}

int32_t clock_now() {
  timeval tv{};
  gettimeofday(&tv, nullptr);
  std::time_t t = tv.tv_sec;
  std::tm lt{};
  localtime_r(&t, &lt);
  // Seconds and hundredths come from the same clock reading, so they belong together. The added
  // one keeps midnight apart from 0, which is shown as blanks.
  return ((lt.tm_hour * 60 + lt.tm_min) * 60 + lt.tm_sec) * 100 +
         static_cast<int32_t>(tv.tv_usec / 10000) + 1;
}

std::string format_hhmm_ampm(int32_t v) {
  if (v <= 0) return std::string(7, ' ');
  // The added one is taken off first: 4680001 gives 46800 seconds, shown as 01:00PM.
  int32_t h = (v - 1) / 100;  // seconds since midnight
  int hour = static_cast<int>(h / 3600) % 24;
  int minute = static_cast<int>(h / 60) % 60;
  int shown = hour % 12 == 0 ? 12 : hour % 12;
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02d:%02d%s", shown, minute, hour < 12 ? "AM" : "PM");
  return buf;
}

int32_t parse_hhmm_ampm(std::string_view text, bool& ok) {
  ok = true;
  std::string t;
  // Blanks are dropped wherever they stand and letters are raised, so "1:05 pm" is read as
  // "1:05PM".
  for (char ch : text)
    if (ch != ' ') t.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(ch))));
  if (t.empty()) return 0;
  ok = false;
  int suffix = 0;  // 0 none, 1 AM, 2 PM
  if (t.size() >= 2 && (t.ends_with("AM") || t.ends_with("PM"))) {
    suffix = t.ends_with("AM") ? 1 : 2;
    t.resize(t.size() - 2);
  }
  auto colon = t.find(':');
  if (colon == std::string::npos || colon == 0 || colon > 2 || t.size() - colon - 1 != 2) return 0;
  int hour = 0, minute = 0;
  // After this loop both parts hold digits alone, so the stoi calls below cannot throw or accept a
  // sign.
  for (std::size_t i = 0; i < t.size(); ++i) {
    if (i == colon) continue;
    if (!std::isdigit(static_cast<unsigned char>(t[i]))) return 0;
  }
  hour = std::stoi(t.substr(0, colon));
  minute = std::stoi(t.substr(colon + 1));
  if (minute > 59) return 0;
  if (suffix) {
    if (hour < 1 || hour > 12) return 0;
    // The remainder turns 12 into 0 before the afternoon's 12 is added: 12AM becomes hour 0 and
    // 12PM hour 12.
    hour = hour % 12 + (suffix == 2 ? 12 : 0);
  } else if (hour > 23) {
    return 0;
  }
  ok = true;
  return (hour * 3600 + minute * 60) * 100 + 1;
}

std::string now_text() {
  const std::time_t t = std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  char b[32];
  std::strftime(b, sizeof b, "%Y-%m-%d %H:%M:%S", &tm);
  return b;
}

}  // namespace tillmora
