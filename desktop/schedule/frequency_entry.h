#pragma once
// What a frequency page holds, as the user typed it, and the checks it must pass before a
// schedule is sent. The page's number fields are text fields with a spin button beside them:
// they keep what was typed, and a value outside its spin's range (or no number at all) is
// refused here with a message naming the field and its range, never sent.
//
// The same pages serve the Schedule Options dialog and the wizard's Backup Later page.

#include <array>
#include <string>

#include "control/control_records.h"
#include "desktop/schedule/schedule_codes.h"

namespace qr::desktop::schedule {

// A number field's range, as its spin button offers it.
struct field_range {
  int low;
  int high;
};
inline constexpr field_range hours_range{1, 24};
inline constexpr field_range days_range{1, 7};
inline constexpr field_range weeks_range{1, 52};
inline constexpr field_range day_of_month_range{1, 31};
inline constexpr field_range months_range{1, 12};

// The range of a kind's interval field (hours, days, weeks or months); {0, 0} for a kind
// without one.
field_range interval_range(schedule_kind kind);

struct frequency_entry {
  schedule_kind kind = schedule_kind::none;
  std::string interval = "1";      // hours, days, weeks or months, as typed
  std::string day_of_month = "1";  // monthly only
  std::array<bool, 7> days{};      // weekly only, Sunday first
};

// The value of a number field: its text, blanks around it allowed, as a decimal number;
// -1 when it is not one (empty, a sign, other characters, too long).
int field_value(const std::string& text);

// The message for the first of the entry's fields that cannot be sent, or "" when all can:
// a number outside its range, or a weekly entry without a day.
std::string check_entry(const frequency_entry& entry);

// Writes a checked entry's fields into the schedule request: RecType and the fields of its
// kind (TimeBetweenBackups, DayofWeek, DayOfMonth); the other fields keep their values.
void apply_entry(const frequency_entry& entry, _QR_SCH_REC& request);

// The entry of a schedule's settings (SchGetSettings).
frequency_entry entry_of_settings(const _QR_SCH_SETTINGS& settings);

inline constexpr char no_weekday_text[] =
    "You must select at least one day of the week or click Cancel to exit settings.";

}  // namespace qr::desktop::schedule
