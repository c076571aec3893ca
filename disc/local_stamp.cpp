/*
 * Turns instants into local calendar fields with their GMT offset, and fields back into instants,
 * either by this machine's time zone or by an offset recorded with them.
 */
#include "disc/local_stamp.h"

#include <ctime>

#include "foundation/datetime.h"

namespace qr::disc {

local_stamp local_stamp_of(int64_t instant) {
  local_stamp out;
  const time_t t = time_t(instant);
  struct tm fields {};
  // A failed conversion returns the default stamp, 1970-01-01 00:00:00 at offset 0.
  if (!localtime_r(&t, &fields)) return out;
  out.year = fields.tm_year + 1900;
  out.month = fields.tm_mon + 1;
  out.day = fields.tm_mday;
  out.hour = fields.tm_hour;
  out.minute = fields.tm_min;
  out.second = fields.tm_sec;
  // Seconds east of GMT become quarter hours: 7200 gives 8.
  long quarters = fields.tm_gmtoff / 900;
  if (quarters < -48) quarters = -48;
  if (quarters > 52) quarters = 52;
  out.gmt_offset = int8_t(quarters);
  return out;
}

int64_t instant_of_local(int year, int month, int day, int hour, int minute, int second) {
  datetime fields;
  fields.set(year, month, day, hour, minute, second);
  return fields.time_value();
}

int64_t instant_of_stamp(int year, int month, int day, int hour, int minute, int second,
                         int gmt_offset) {
  // Days since 1970-01-01 of a proleptic Gregorian date (the civil-from-days inverse).
  const int y = year - (month <= 2 ? 1 : 0);
  const int era = (y >= 0 ? y : y - 399) / 400;
  const int year_of_era = y - era * 400;
  // Years run from March here, so a leap day comes last and shifts no other date.
  const int day_of_year = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const int day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
  // For 1970-01-01, y is 1969, era 4, year of era 369, day of year 306 and day of era 135080:
  // 584388 + 135080 - 719468 = 0.
  const int64_t days = int64_t(era) * 146097 + day_of_era - 719468;
  // The fields are local, so the offset is taken off: noon at offset 4 is 11:00 GMT.
  return days * 86400 + hour * 3600 + minute * 60 + second - int64_t(gmt_offset) * 900;
}

int64_t current_instant() { return int64_t(time(nullptr)); }

}  // namespace qr::disc
