#include "disc/local_stamp.h"

#include <ctime>

#include "foundation/datetime.h"

namespace qr::disc {

local_stamp local_stamp_of(int64_t instant) {
  local_stamp out;
  const time_t t = time_t(instant);
  struct tm fields {};
  if (!localtime_r(&t, &fields)) return out;
  out.year = fields.tm_year + 1900;
  out.month = fields.tm_mon + 1;
  out.day = fields.tm_mday;
  out.hour = fields.tm_hour;
  out.minute = fields.tm_min;
  out.second = fields.tm_sec;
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

int64_t current_instant() { return int64_t(time(nullptr)); }

}  // namespace qr::disc
