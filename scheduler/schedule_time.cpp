/*
 * Converts between instants, wall-clock stamps and the stored texts, and does calendar arithmetic
 * on stamps through a running day number. A text becomes a stamp in parse_schedule_stamp and an
 * instant in instant_of; stamp_at and FormatScheduleTime lead back. Time zone rules enter only
 * through localtime_r and mktime, so adding days or hours ignores daylight saving. Unusable input
 * to these conversions raises no error but yields the default stamp, no_time or a blank text.
 */
#include "scheduler/schedule_time.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <ctime>

#include "scheduler/planner_clock.h"

namespace qr::planner {
namespace {

// Days since 1970-01-01 of a proleptic Gregorian date, and back.
int64_t days_from_civil(int64_t y, int m, int d) {
  // Years are counted from March, so January and February belong to the year before and a leap day
  // comes last.
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  // Days since 1 March, with March as month 0: 1 March gives 0, 1 April (153 + 2) / 5 = 31.
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // A 400-year era has 146097 days, and the offset makes 1970-01-01 day 0: era 4 gives 584388 and
  // doe 135080, together 719468.
  return era * 146097 + doe - 719468;
}

void civil_from_days(int64_t z, int& year, int& month, int& day) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;
  // Leap days are taken out before dividing by 365. For doe 1460, the leap day that ends year 3,
  // this gives 1459 / 365 = 3, where the plain division would give 4.
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  day = int(doy - (153 * mp + 2) / 5 + 1);
  // mp counts from March, so 10 and 11 are January and February, which the next line moves into
  // the following year.
  month = int(mp < 10 ? mp + 3 : mp - 9);
  year = int(yoe + era * 400 + (month <= 2));
}

int64_t floor_div(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

bool is_leap(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

schedule_stamp stamp_of_tm(const std::tm& t) {
  return {t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min};
}

// Reads `count` decimal digits at `at`; -1 when one is not a digit.
int digits(std::string_view text, size_t at, size_t count) {
  int value = 0;
  for (size_t i = at; i < at + count; ++i) {
    // There is no bounds test: the caller must have checked the length first.
    if (text[i] < '0' || text[i] > '9') return -1;
    value = value * 10 + (text[i] - '0');
  }
  return value;
}

}  // namespace

bool schedule_stamp::valid() const {
  return year >= 1 && year <= 9999 && month >= 1 && month <= 12 && day >= 1 &&
         day <= DaysInMonth(month, year) && hour >= 0 && hour <= 23 && minute >= 0 && minute <= 59;
}

int DaysInMonth(int month, int year) {
  static constexpr std::array<int, 12> days{31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12) return 30;
  return month == 2 && is_leap(year) ? 29 : days[size_t(month - 1)];
}

int weekday(const schedule_stamp& s) {
  // 1970-01-01 was a Thursday.
  const int64_t d = days_from_civil(s.year, s.month, s.day) + 4;
  // Rounding down keeps the result in 0 to 6 before 1970 too: 1969-12-27 is day -5, so d is -1 and
  // the result 6, Saturday.
  return int(d - floor_div(d, 7) * 7);
}

schedule_stamp add_days(const schedule_stamp& s, int64_t days) {
  schedule_stamp out = s;
  civil_from_days(days_from_civil(s.year, s.month, s.day) + days, out.year, out.month, out.day);
  return out;
}

schedule_stamp add_hours(const schedule_stamp& s, int64_t hours) {
  // Negative hours borrow from the day before: 01:00 less 3 hours gives -2, hence day -1 and hour
  // -2 + 24 = 22.
  const int64_t total = s.hour + hours;
  schedule_stamp out = add_days(s, floor_div(total, 24));
  out.hour = int(total - floor_div(total, 24) * 24);
  return out;
}

int64_t days_between(const schedule_stamp& a, const schedule_stamp& b) {
  return days_from_civil(b.year, b.month, b.day) - days_from_civil(a.year, a.month, a.day);
}

schedule_stamp stamp_at(int64_t instant) {
  const std::time_t t = static_cast<std::time_t>(instant);
  std::tm local{};
  // no_time is tested first because -1 would otherwise convert as the last second before 1970.
  if (instant == no_time || ::localtime_r(&t, &local) == nullptr) return {};
  const schedule_stamp s = stamp_of_tm(local);
  return s.valid() ? s : schedule_stamp{};
}

int64_t instant_of(const schedule_stamp& s) {
  if (!s.valid()) return no_time;
  // Each reading of the daylight-saving flag gives an instant; those whose local time is the
  // stamp itself are real occurrences (two in a repeated hour), and the earliest is taken.
  // When none is (the stamp lies in a gap), the latest reading is the end of the gap.
  int64_t earliest_real = no_time, latest = no_time;
  for (int isdst : {-1, 0, 1}) {
    // mktime rewrites the structure it is given, so each reading starts from a fresh one.
    std::tm t{};
    t.tm_year = s.year - 1900;
    t.tm_mon = s.month - 1;
    t.tm_mday = s.day;
    t.tm_hour = s.hour;
    t.tm_min = s.minute;
    t.tm_isdst = isdst;
    const std::time_t value = std::mktime(&t);
    // A whole minute never converts to -1, the failure value.
    if (value == std::time_t(-1)) continue;
    const int64_t instant = int64_t(value);
    if (latest == no_time || instant > latest) latest = instant;
    // Reading the instant back tells a real occurrence from a shifted one. If clocks go back from
    // 03:00 to 02:00, both readings of 02:30 pass and the one an hour earlier wins; a 02:30 inside
    // a gap passes in none.
    if (stamp_at(instant) == s && (earliest_real == no_time || instant < earliest_real))
      earliest_real = instant;
  }
  return earliest_real != no_time ? earliest_real : latest;
}

std::string FormatScheduleTime(const schedule_stamp& s) {
  // A valid stamp has a year of at most four digits, so the text below has exactly the 16
  // characters that parsing demands.
  if (!s.valid()) return " ";
  char text[32];
  std::snprintf(text, sizeof text, "%04d%02d%02d%02d:%02d:00", s.year, s.month, s.day, s.hour,
                s.minute);
  return text;
}

std::string FormatScheduleTime(int64_t instant) { return FormatScheduleTime(stamp_at(instant)); }

schedule_stamp parse_schedule_stamp(std::string_view text) {
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  // The length is tested first, which keeps the fixed positions below in range. Seconds other than
  // 00 make the text unreadable.
  if (text.size() != schedule_time_length || text[10] != ':' || text[13] != ':' ||
      digits(text, 14, 2) != 0)
    return {};
  // A non-digit gives -1, which is outside the range of each field, so valid() turns it down.
  const schedule_stamp s{digits(text, 0, 4), digits(text, 4, 2), digits(text, 6, 2),
                         digits(text, 8, 2), digits(text, 11, 2)};
  return s.valid() ? s : schedule_stamp{};
}

int64_t ParseScheduleTime(std::string_view text) { return instant_of(parse_schedule_stamp(text)); }

// Without the first test no_time, being -1, would count as long past.
bool IsStartTimeReached(int64_t instant) { return instant != no_time && instant <= now(); }

bool IsStartTimeReached(const schedule_stamp& s) { return IsStartTimeReached(instant_of(s)); }

std::string run_date_text(int64_t instant) {
  // Converted directly rather than through stamp_at, because a stamp has no seconds.
  const std::time_t t = static_cast<std::time_t>(instant);
  std::tm local{};
  if (::localtime_r(&t, &local) == nullptr) return {};
  char text[32];
  std::snprintf(text, sizeof text, "%04d%02d%02d%02d%02d%02d", local.tm_year + 1900,
                local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
  return text;
}

}  // namespace qr::planner
