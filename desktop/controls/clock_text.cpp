/*
 * Converts between a 24-hour clock_time and the text of the user's clock. Parsing works from the
 * front of a shrinking view: hour, separator, minute, then whatever is left must be an AM/PM
 * marker or blank. Stepping works on the stored 24-hour values, so the clock's style does not
 * matter to it.
 */
#include "desktop/controls/clock_text.h"

#include <cctype>
#include <cstdio>

namespace qr::desktop {
namespace {

// The remainder of a negative number is negative in C++, hence the second step: -1 in a range of
// 24 gives -1, then 23.
int wrapped(int value, int range) { return ((value % range) + range) % range; }

std::string_view trimmed(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return s;
}

// One or two digits at the front of `s`, taken off it.
std::optional<int> take_number(std::string_view& s) {
  // A third digit stays in the view and makes the caller fail: "123:00" leaves "3:00" where a
  // separator must stand, and "9:305" leaves "5" where a marker may stand.
  size_t n = 0;
  int value = 0;
  while (n < s.size() && n < 2 && std::isdigit(static_cast<unsigned char>(s[n])))
    value = value * 10 + (s[n++] - '0');
  if (n == 0) return std::nullopt;
  s.remove_prefix(n);
  return value;
}

// "AM" or "A" gives 0, "PM" or "P" 1, nothing -1; anything else is no marker.
std::optional<int> day_half_of(std::string_view s) {
  s = trimmed(s);
  if (s.empty()) return -1;
  const char first = char(std::toupper(static_cast<unsigned char>(s[0])));
  if (first != 'A' && first != 'P') return std::nullopt;
  if (s.size() == 2 && std::toupper(static_cast<unsigned char>(s[1])) != 'M') return std::nullopt;
  if (s.size() > 2) return std::nullopt;
  return first == 'A' ? 0 : 1;
}

}  // namespace

std::string clock_pattern(clock_setting setting) {
  return std::string(setting.twenty_four_hour ? "H:mm" : "h:mm") + (setting.am_pm ? " tt" : "");
}

std::string clock_text(clock_time time, clock_setting setting) {
  // On a 12-hour clock 0 and 12 both show as 12, and 13 shows as 1.
  const int hour =
      setting.twenty_four_hour ? time.hour : (time.hour % 12 == 0 ? 12 : time.hour % 12);
  char text[16];
  std::snprintf(text, sizeof text, "%d:%02d", hour, time.minute);
  std::string out = text;
  if (setting.am_pm) out += time.hour < 12 ? " AM" : " PM";
  return out;
}

std::optional<clock_time> parse_clock_text(std::string_view text, clock_setting setting,
                                           clock_time before) {
  std::string_view rest = trimmed(text);
  const std::optional<int> hour = take_number(rest);
  if (!hour || rest.empty() || (rest[0] != ':' && rest[0] != '.')) return std::nullopt;
  rest.remove_prefix(1);
  const std::optional<int> minute = take_number(rest);
  const std::optional<int> half = day_half_of(rest);
  if (!minute || *minute > 59 || !half) return std::nullopt;
  clock_time t{*hour, *minute};
  if (setting.twenty_four_hour) {
    if (*hour > 23) return std::nullopt;
    // A marker typed on a 24-hour clock still counts where it can shift the hour: "9:30 PM" is
    // 21:30 and "12:10 AM" is 0:10, while "15:00 AM" stays 15:00.
    if (*half == 1 && *hour < 12) t.hour += 12;
    if (*half == 0 && *hour == 12) t.hour = 0;
    return t;
  }
  if (*hour < 1 || *hour > 12) return std::nullopt;
  const int pm = *half >= 0 ? *half : (before.hour >= 12 ? 1 : 0);
  // The remainder turns 12 into 0 before the half is added: "12:05 AM" is 0:05 and "12:05 PM" is
  // 12:05. A bare "3:20" after 14:00 becomes 15:20.
  t.hour = *hour % 12 + (pm ? 12 : 0);
  return t;
}

clock_part clock_part_at(std::string_view text, size_t caret) {
  const size_t colon = text.find_first_of(":.");
  // A caret right before the separator still belongs to the hour, and one right before the blank
  // to the minutes. In "10:30 PM" positions 0 to 2 are the hour, 3 to 5 the minutes, and 6 onwards
  // AM/PM.
  if (colon == std::string_view::npos || caret <= colon) return clock_part::hour;
  const size_t blank = text.find(' ', colon);
  if (blank != std::string_view::npos && caret > blank) return clock_part::day_half;
  return clock_part::minute;
}

clock_time step_clock(clock_time time, clock_part part, int by) {
  switch (part) {
    case clock_part::hour:
      time.hour = wrapped(time.hour + by, 24);
      break;
    case clock_part::minute:
      time.minute = wrapped(time.minute + by, 60);
      break;
    case clock_part::day_half:
      // An even number of half-day steps cancels out.
      if (by % 2 != 0) time.hour = wrapped(time.hour + 12, 24);
      break;
  }
  return time;
}

}  // namespace qr::desktop
