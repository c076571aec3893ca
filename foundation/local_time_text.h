#pragma once
// The short local date and time the job log prints ("End time: ") and the job header shows.
//
// The user's short date and time formats are those of the process's LC_TIME locale: its date
// format with the year widened to four digits, and its time format (the 12-hour one when the
// locale names AM and PM) without the seconds, its 12-hour hour without a leading zero. The C
// locale so gives "12/13/2026 9:05 AM"; a process that never calls setlocale stays in the C
// locale.

#include <cstdint>
#include <string>

#include "foundation/unistr.h"

namespace qr {

// Each part is cut to this many characters.
inline constexpr size_t local_time_part_limit = 50;

// The text for an instant (seconds since 1970): date, one blank, time.
unistr local_time_text_at(int64_t instant);

// The strftime formats used, made from the locale's own by the two functions below.
std::string short_date_format();
std::string short_time_format();

// A date format with a four-digit year: "%y" becomes "%Y", "%D" becomes "%m/%d/%Y".
std::string with_full_year(const std::string& format);
// A time format without seconds: "%T" becomes "%H:%M", "%r" becomes "%I:%M %p", and a "%S"
// goes together with an ASCII separator right before it.
std::string without_seconds(const std::string& format);
// A time format whose 12-hour hour has no leading zero or blank ("%I" and "%l" become "%-I"),
// as "7:43 AM" is written.
std::string with_short_hour(const std::string& format);

}  // namespace qr
