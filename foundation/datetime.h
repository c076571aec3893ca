#pragma once
// datetime: a date and time value: an instant (64-bit seconds since 1970-01-01 UTC) together
// with its broken-down local fields, with conversions to and from ISO 8601 text, DOS date and
// time words and file times, and a long readable text.
//
// "Local" is the process's time zone (TZ, as the C library last read it with tzset()). Every
// operation keeps the instant and the fields in step. Year 0 means that no date is set; dates
// outside the years 1 to 9999 (which the four-digit texts cannot hold) leave the value cleared
// instead. Nanoseconds are kept beside the instant; file times carry milliseconds.
//
// The zone field is the offset read from ISO text, otherwise the local standard bias once
// asked for: minutes west of UTC (UTC = local time + bias), ignoring daylight saving. ISO text
// built here writes that bias as its offset, so a zone 5 hours west of UTC writes +05:00, the
// opposite sign of ISO 8601's own; the texts in stored records have always looked like that,
// and parse_iso reads them back to the same zone value. The local time in such a text is what
// counts: parse_iso takes the fields as local time and keeps the zone only as a value.
//
// A datetime belongs to one thread at a time.

#include <cstddef>
#include <cstdint>
#include <ctime>

#include "foundation/file_time.h"

namespace qr {

class datetime {
 public:
  // The text buffer: a full ISO text takes 35 characters, the longest default long text 39.
  static constexpr size_t text_size = 48;

  datetime();
  // From an instant, as set_time(instant, 0).
  explicit datetime(int64_t time_value);
  // An int argument is an instant too (datetime(0) would otherwise be ambiguous).
  explicit datetime(int time_value) : datetime(int64_t{time_value}) {}
  // From ISO 8601 text (parse_iso); null gives a cleared value.
  explicit datetime(const char* iso_text);

  // Zeroes the fields, nanoseconds, daylight flag, zone, weekday and day of year; the instant
  // stays.
  void clear();
  // Clears the fields and, unless the instant is 0 ("no time"), fills them from the local time
  // of the instant and keeps the nanoseconds (0 to 999,999,999; others count as 0).
  void set_time(int nanoseconds = 0);
  void set_time(int64_t time_value, int nanoseconds);
  // The instant of the local fields (daylight saving decided by the zone's rules; out-of-range
  // fields roll over as in mktime; local_instant.h), then the fields refilled from it. A date outside years 1
  // to 9999 leaves the value cleared with instant 0.
  void set(int year, int month, int day, int hour, int minute, int second, int nanoseconds = 0);
  // Recompute the instant from the fields (nanoseconds become 0) and return it.
  int64_t normalize();
  int64_t to_time_t() { return normalize(); }
  // The current time, nanoseconds 0.
  void now();

  int64_t time_value() const { return time_value_; }
  int year() const { return year_; }
  int month() const { return month_; }
  int day() const { return day_; }
  int hour() const { return hour_; }
  int minute() const { return minute_; }
  int second() const { return second_; }
  int nanoseconds() const { return nanoseconds_; }
  int daylight() const { return daylight_; }
  int zone() const { return zone_; }
  int weekday() const { return weekday_; }          // 0 = Sunday
  int day_of_year() const { return day_of_year_; }  // 0 = 1 January
  bool is_set() const { return year_ != 0; }

  // DOS words: date = (year - 1980) << 9 | month << 5 | day, time = hour << 11 | minute << 5 |
  // second / 2, both local time. set_dos takes month and day 0 as 1. dos_date stores years
  // before 1980 as 0 and years after 2107 as 127 (the 7-bit field's limits).
  void set_dos(uint16_t date, uint16_t time);
  uint16_t dos_date() const;
  uint16_t dos_time() const;

  // From a file time: the fields of its local time, nanoseconds = its milliseconds. A file
  // time in the year 1601 or earlier (local) leaves the value cleared with instant 0. The
  // instant is taken exactly, so an hour that daylight saving repeats is not confused.
  void set_filetime(file_time value);
  // The file time of the instant with the milliseconds of the nanoseconds; 0 when the year is
  // 1602 or earlier.
  file_time filetime() const;

  // The zone field; when it is 0, the local standard bias is stored in it first.
  int zone_bias();

  // The local time of the instant formatted by strftime into the text buffer; null gives
  // "%A %B %d,%Y %I:%M:%S AM" before noon and the same with PM from hour 12 on. A longer
  // result is cut at a character boundary; a failed format gives "". Returns the text.
  const char* format(const char* format = nullptr);
  // The ISO 8601 text at a level (build_iso) in the text buffer.
  const char* iso(int level);
  // Level 0: YYYY-MM-DDTHH:MM:SS.nnnnnnnnn+HH:MM always. Level 1: the time, fraction and zone
  // are left out when they are zero. Level 2: no zone. Above 2: the date only.
  void build_iso(int level);
  // Reads 4 digits of year, then 2 each of month, day, hour, minute and second, skipping any
  // separators; a '.' after the seconds adds up to 9 digits of fraction; then set(), then the
  // zone: '-' at the cursor for negative, 2 digits of hours and 2 of minutes. Only the first
  // 35 characters are read.
  void parse_iso(const char* text);

  const char* text() const { return text_; }

 private:
  void fill_fields(int64_t value, int nanoseconds);
  void fill_fields(int64_t value, const std::tm& fields, int nanoseconds);

  char text_[text_size] = {};
  int64_t time_value_ = 0;
  int year_ = 0, month_ = 0, day_ = 0;
  int hour_ = 0, minute_ = 0, second_ = 0;
  int nanoseconds_ = 0;
  int daylight_ = 0;
  int zone_ = 0;
  int weekday_ = 0, day_of_year_ = 0;
};

}  // namespace qr
