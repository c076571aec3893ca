#pragma once
// A time stamp as an image records it: the local time's fields and that moment's own offset
// from GMT in 15-minute units (so a summer date and a winter date of one disc each carry the
// offset in force at their moment).

#include <cstdint>

namespace qr::disc {

struct local_stamp {
  int year = 1970;
  int month = 1;
  int day = 1;
  int hour = 0;
  int minute = 0;
  int second = 0;
  int8_t gmt_offset = 0;  // -48..+52
};

// The local fields of an instant (seconds since 1970).
local_stamp local_stamp_of(int64_t instant);
// The instant of local fields, in this machine's time zone.
int64_t instant_of_local(int year, int month, int day, int hour, int minute, int second);
// The instant of fields recorded with their own offset from GMT (15-minute units): the moment
// they name wherever they are read.
int64_t instant_of_stamp(int year, int month, int day, int hour, int minute, int second,
                         int gmt_offset);
int64_t current_instant();

}  // namespace qr::disc
