#pragma once
// Schedule times. Every time column of the schedule tables holds a local wall-clock time as
// the 16-character text YYYYMMDDHH:MM:00 (seconds never written), one blank for "no time".
// The texts sort as the times they denote, so filters compare them as strings.
//
// The scheduler computes on the wall-clock fields themselves (schedule_stamp) and turns them
// into an instant only to compare with the present or to arm a timer. So a daylight-saving
// change never moves a schedule's time of day: a 02:30 that the spring change skips happens
// when the gap ends (03:30) that day and at 02:30 again the day after, and a 02:30 that the
// autumn change repeats happens once, at its first occurrence.

#include <cstdint>
#include <string>
#include <string_view>

namespace qr::planner {

// "No time": what a blank or unreadable time text stands for. Never due.
inline constexpr int64_t no_time = -1;
inline constexpr size_t schedule_time_length = 16;

struct schedule_stamp {
  int year = 0;
  int month = 0;  // 1 to 12
  int day = 0;    // 1 to the month's last
  int hour = 0;
  int minute = 0;

  // A date of the years 1 to 9999 with hour 0 to 23 and minute 0 to 59; a default stamp is
  // not valid and stands for "no time".
  bool valid() const;
  bool operator==(const schedule_stamp&) const = default;
};

// Calendar arithmetic on the fields (no time zone involved).
int DaysInMonth(int month, int year);  // 30 for a month outside 1 to 12
int weekday(const schedule_stamp& s);  // 0 Sunday to 6 Saturday
schedule_stamp add_days(const schedule_stamp& s, int64_t days);
schedule_stamp add_hours(const schedule_stamp& s, int64_t hours);
// Whole days from a to b (b later gives a positive count), ignoring the time of day.
int64_t days_between(const schedule_stamp& a, const schedule_stamp& b);

// The local wall-clock time of an instant, seconds dropped; an invalid stamp when the
// platform cannot convert it.
schedule_stamp stamp_at(int64_t instant);
// The instant of a local wall-clock time: its first occurrence when the time is repeated, the
// end of the gap when a daylight-saving change skips it; no_time for an invalid stamp.
int64_t instant_of(const schedule_stamp& s);

// The text of a stamp; one blank for an invalid stamp.
std::string FormatScheduleTime(const schedule_stamp& s);
std::string FormatScheduleTime(int64_t instant);
// The stamp of a text (trailing blanks ignored); invalid for a blank text or one that is not
// exactly of the stored form.
schedule_stamp parse_schedule_stamp(std::string_view text);
// The instant of a text; no_time for a blank or unreadable text.
int64_t ParseScheduleTime(std::string_view text);
// Whether a time has come: not later than the present. no_time never comes.
bool IsStartTimeReached(int64_t instant);
bool IsStartTimeReached(const schedule_stamp& s);

// The run date text "YYYYMMDDhhmmss" of an instant's local time; empty when it has none.
std::string run_date_text(int64_t instant);

}  // namespace qr::planner
