#pragma once
// The time pickers' text: a time of day on the user's clock, "h:mm tt" (12-hour with AM/PM),
// "h:mm", "H:mm tt" or "H:mm" (24-hour), never with seconds; what the user typed read back;
// and a step of the part the caret stands in.

#include <optional>
#include <string>
#include <string_view>

namespace qr::desktop {

struct clock_setting {
  bool twenty_four_hour = false;
  bool am_pm = true;
};

struct clock_time {
  int hour = 0;  // 0 to 23
  int minute = 0;
  bool operator==(const clock_time&) const = default;
};

// The setting's picture in the Windows form: "h:mm tt", "h:mm", "H:mm tt" or "H:mm".
std::string clock_pattern(clock_setting setting);

std::string clock_text(clock_time time, clock_setting setting);

// Hours and minutes apart by ':' or '.', then "AM"/"PM" (or "A"/"P", any case) where the user
// gives one, blanks around. A 12-hour clock takes hours 1 to 12 and, without AM/PM, keeps the
// half of the day of `before`; a 24-hour clock takes 0 to 23. Anything else is no time.
std::optional<clock_time> parse_clock_text(std::string_view text, clock_setting setting,
                                           clock_time before);

// The part of a clock text a caret at `caret` stands in, and a step of it: hours wrap round the
// day, minutes round the hour (leaving the hour), AM/PM moves twelve hours.
enum class clock_part { hour, minute, day_half };
clock_part clock_part_at(std::string_view text, size_t caret);
clock_time step_clock(clock_time time, clock_part part, int by);

}  // namespace qr::desktop
