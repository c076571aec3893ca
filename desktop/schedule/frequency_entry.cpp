/*
 * Turns the text typed on a frequency page into schedule request fields, and a stored schedule
 * back into such text. check_entry reads the fields its kind uses through field_value and stops at
 * the first that fails. apply_entry then parses the same text again and stores the result without
 * a check, so it must run only after check_entry has returned an empty message.
 */
#include "desktop/schedule/frequency_entry.h"

#include <cstdio>

namespace qr::desktop::schedule {
namespace {

std::string range_text(const char* field, field_range range) {
  char text[160];
  std::snprintf(text, sizeof text, "The %s must be a number from %d to %d.", field, range.low,
                range.high);
  return text;
}

bool in_range(int value, field_range range) { return value >= range.low && value <= range.high; }

const char* interval_name(schedule_kind kind) {
  switch (kind) {
    case schedule_kind::hourly: return "number of hours";
    case schedule_kind::daily: return "number of days";
    case schedule_kind::weekly: return "number of weeks";
    case schedule_kind::monthly: return "number of months";
    default: return "";
  }
}

}  // namespace

field_range interval_range(schedule_kind kind) {
  switch (kind) {
    case schedule_kind::hourly: return hours_range;
    case schedule_kind::daily: return days_range;
    case schedule_kind::weekly: return weeks_range;
    case schedule_kind::monthly: return months_range;
    default: return {0, 0};
  }
}

int field_value(const std::string& text) {
  const size_t first = text.find_first_not_of(' ');
  // The -1 for unreadable text lies below the low end of every range used here, so check_entry's
  // range test refuses it without a separate case.
  if (first == std::string::npos) return -1;
  const size_t last = text.find_last_not_of(' ');
  const std::string digits = text.substr(first, last - first + 1);
  // Six digits keep the value at 999999 or less, so the sum below cannot overflow an int. Leading
  // zeros count: "000005" gives 5, "0000005" gives -1.
  if (digits.size() > 6) return -1;
  int value = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return -1;
    // For " 12 " the trimmed text is "12": the value goes from 0 to 1, then 1 * 10 + 2 = 12.
    value = value * 10 + (c - '0');
  }
  return value;
}

std::string check_entry(const frequency_entry& entry) {
  if (entry.kind == schedule_kind::none || entry.kind == schedule_kind::one_time) return {};
  // The day is tested before the interval, so a monthly entry with both wrong is told about the
  // day first.
  if (entry.kind == schedule_kind::monthly &&
      !in_range(field_value(entry.day_of_month), day_of_month_range))
    return range_text("day of the month", day_of_month_range);
  const field_range range = interval_range(entry.kind);
  if (!in_range(field_value(entry.interval), range))
    return range_text(interval_name(entry.kind), range);
  if (entry.kind == schedule_kind::weekly) {
    bool any = false;
    for (bool day : entry.days) any = any || day;
    if (!any) return no_weekday_text;
  }
  return {};
}

void apply_entry(const frequency_entry& entry, _QR_SCH_REC& request) {
  request.RecType = request_type(entry.kind);
  switch (entry.kind) {
    case schedule_kind::hourly:
    case schedule_kind::daily:
      request.TimeBetweenBackups = field_value(entry.interval);
      break;
    case schedule_kind::weekly:
      for (int d = 0; d < 7; ++d) request.DayofWeek[d] = entry.days[size_t(d)] ? 1 : 0;
      request.TimeBetweenBackups = field_value(entry.interval);
      break;
    case schedule_kind::monthly:
      request.DayOfMonth = field_value(entry.day_of_month);
      request.TimeBetweenBackups = field_value(entry.interval);
      break;
    default:
      break;
  }
}

frequency_entry entry_of_settings(const _QR_SCH_SETTINGS& settings) {
  frequency_entry entry;
  entry.kind = kind_of_settings_type(settings.iRecType);
  entry.interval = std::to_string(settings.iTimeBetweenBackups);
  entry.day_of_month = std::to_string(settings.iDayOfMonth);
  for (int d = 0; d < 7; ++d) entry.days[size_t(d)] = settings.iDayOfWeek[d] != 0;
  return entry;
}

}  // namespace qr::desktop::schedule
