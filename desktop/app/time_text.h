#pragma once
// Dates and times as the desktop shows them: the user's short date (the locale's "%x", the
// year in four digits) and time without seconds. The time follows the user's own
// "sTimeFormat" (a value of HKEY_CURRENT_USER\Control Panel\International, in the Windows
// form: "HH:mm:ss", "h:mm:ss tt") when one is set, else the locale's time format
// (nl_langinfo), 12-hour with AM/PM where the locale uses it. The locale is the process's
// LC_TIME, which the program sets from the user's environment at start.

#include <ctime>
#include <string>
#include <string_view>

#include "desktop/controls/clock_text.h"

namespace qr::desktop {

// The strftime format of the user's time without seconds.
std::string user_time_format();
// A Windows time format ("h:mm:ss tt") as a strftime format, without its seconds.
std::string strftime_time_format(std::string_view windows_format);

// A moment (seconds since 1970) as every list and label shows one: the local date, a blank and
// the time without seconds, in the user's formats.
std::string FormatTimeText(std::time_t when);

// A stored stamp "YYYYMMDDhh?mm" (the character at 10 is skipped) as date, blank, time;
// "       - - -" when the stamp does not begin with a digit.
std::string FormatStampText(std::string_view stamp);

// "Backup of <date> at <time>" for the local time `now`, with every "/" made "-" and every
// ":" made ".", so it can name a file.
std::string MakeDefaultJobName(std::time_t now = std::time(nullptr));

// The user's clock: `twenty_four_hour` 1 for a 24-hour clock, `am_pm` whether AM/PM is shown.
void ReadTimeFormatPrefs(int* twenty_four_hour, bool* am_pm);
// The same as the time pickers take it.
clock_setting user_clock_setting();

}  // namespace qr::desktop
