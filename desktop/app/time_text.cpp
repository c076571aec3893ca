/*
 * Turns moments and stored stamps into the text the user reads, and reports how the user's clock
 * is set. Texts are built from a broken-down time by date_and_time, which joins a date half and a
 * time half. The time format is the registry value translated into strftime form, or the locale's
 * when that value is empty. No format is cached here: each text built reads the registry value
 * again.
 */
#include "desktop/app/time_text.h"

#include <langinfo.h>

#include "desktop/app/registry_key.h"
#include "foundation/local_time_text.h"

namespace qr::desktop {
namespace {

constexpr char international_key[] = "Control Panel\\International";
constexpr char time_format_value[] = "sTimeFormat";
constexpr char no_stamp[] = "       - - -";

std::string users_windows_time_format() {
  const CRegistryKey key(reg::hive::current_user, international_key);
  return key.ReadString("", time_format_value, "");
}

// The strftime piece of a run of one Windows format letter.
std::string piece_of(char letter, size_t run) {
  // The run length decides only the padding: "HH" gives "09" where "H" gives "9", through the "-"
  // flag, a GNU extension of strftime. An empty result tells the caller to copy the run as literal
  // text.
  switch (letter) {
    case 'H': return run >= 2 ? "%H" : "%-H";
    case 'h': return run >= 2 ? "%I" : "%-I";
    case 'm': return run >= 2 ? "%M" : "%-M";
    case 's': return "%S";
    case 't': return "%p";
    default: return {};
  }
}

std::string formatted(const char* format, const std::tm& when) {
  char text[256];
  // The format is the user's (the locale's date and time formats): strftime reads no
  // arguments a format could misread, and a text longer than the room gives none.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
  const size_t n = std::strftime(text, sizeof text, format, &when);
#pragma GCC diagnostic pop
  // When the text does not fit, strftime returns 0 and leaves the buffer unspecified, so the
  // string is built from the count and not up to a terminator.
  return std::string(text, n);
}

std::string date_and_time(const std::tm& when, const char* between) {
  return formatted(short_date_format().c_str(), when) + between +
         formatted(user_time_format().c_str(), when);
}

// The digits at [at, at + n) of the stamp as a number; missing or other characters count 0.
int stamp_number(std::string_view stamp, size_t at, size_t n) {
  int v = 0;
  // A missing digit still shifts the value: "7" read with n = 2 gives 70, not 7.
  for (size_t i = at; i < at + n; ++i)
    v = v * 10 + (i < stamp.size() && stamp[i] >= '0' && stamp[i] <= '9' ? stamp[i] - '0' : 0);
  return v;
}

}  // namespace

std::string strftime_time_format(std::string_view windows) {
  std::string out;
  for (size_t i = 0; i < windows.size();) {
    const char c = windows[i];
    if (c == '\'') {  // quoted literal text
      const size_t end = windows.find('\'', i + 1);
      // Without a closing quote the rest of the format is literal: npos as the length runs to the
      // end, and the loop then stops.
      const std::string_view literal =
          windows.substr(i + 1, end == std::string_view::npos ? end : end - i - 1);
      for (const char l : literal) out += l == '%' ? std::string("%%") : std::string(1, l);
      i = end == std::string_view::npos ? windows.size() : end + 1;
      continue;
    }
    size_t run = 1;
    while (i + run < windows.size() && windows[i + run] == c) ++run;
    const std::string piece = piece_of(c, run);
    if (!piece.empty())
      out += piece;
    else
      for (size_t k = 0; k < run; ++k) out += c == '%' ? "%%" : std::string(1, c);
    i += run;
  }
  // By now "h:mm:ss tt" has become "%-I:%M:%S %p"; the seconds are dropped only from the finished
  // format.
  return without_seconds(out);
}

std::string user_time_format() {
  const std::string own = users_windows_time_format();
  return own.empty() ? short_time_format() : strftime_time_format(own);
}

std::string FormatTimeText(std::time_t when) {
  std::tm local{};
  if (::localtime_r(&when, &local) == nullptr) return {};
  return date_and_time(local, " ");
}

std::string FormatStampText(std::string_view stamp) {
  if (stamp.empty() || stamp[0] < '0' || stamp[0] > '9') return no_stamp;
  std::tm when{};
  // tm counts years from 1900 and months from 0, so "20240305" gives 124, 2 and 5.
  when.tm_year = stamp_number(stamp, 0, 4) - 1900;
  when.tm_mon = stamp_number(stamp, 4, 2) - 1;
  when.tm_mday = stamp_number(stamp, 6, 2);
  when.tm_hour = stamp_number(stamp, 8, 2);
  when.tm_min = stamp_number(stamp, 11, 2);
  // The stamp does not say whether daylight saving time applies; -1 leaves that to mktime.
  when.tm_isdst = -1;
  std::tm normal = when;
  std::mktime(&normal);  // fills the weekday a format may show
  return date_and_time(normal, " ");
}

std::string MakeDefaultJobName(std::time_t now) {
  std::tm local{};
  ::localtime_r(&now, &local);
  std::string when = date_and_time(local, " at ");
  // "3/5/2024 at 4:07 PM" becomes "3-5-2024 at 4.07 PM".
  for (char& c : when) {
    if (c == '/') c = '-';
    if (c == ':') c = '.';
  }
  return "Backup of " + when;
}

void ReadTimeFormatPrefs(int* twenty_four_hour, bool* am_pm) {
  const std::string own = users_windows_time_format();
  bool twelve;
  bool shows_am_pm;
  if (!own.empty()) {
    twelve = own[0] == 'h';
    shows_am_pm = own.find('t') != std::string::npos;
  } else {
    const std::string locale = short_time_format();
    twelve = locale.find("%-I") != std::string::npos || locale.find("%I") != std::string::npos;
    shows_am_pm = locale.find("%p") != std::string::npos;
  }
  // Either pointer may be null when the caller wants only the other answer.
  if (twenty_four_hour) *twenty_four_hour = twelve ? 0 : 1;
  if (am_pm) *am_pm = shows_am_pm;
}

clock_setting user_clock_setting() {
  int twenty_four = 0;
  bool am_pm = true;
  ReadTimeFormatPrefs(&twenty_four, &am_pm);
  return {twenty_four != 0, am_pm};
}

}  // namespace qr::desktop
