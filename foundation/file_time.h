#pragma once
// file_time: the 64-bit file time of the stored formats: 100-nanosecond ticks since
// 1601-01-01 00:00:00 UTC. 0 stands for "no time". Linux gives times as seconds and
// nanoseconds since 1970; these convert between the two without passing through local time.
// The type and its constants are the file layer's (platform/fs/file_time.h): one file time
// for the whole system. What is added here is the checked conversion the date and time value
// needs, which refuses instants a file time cannot hold instead of clamping them.

#include <cstdint>

#include "platform/fs/file_time.h"

namespace qr {

using file_time = fs::file_time;

inline constexpr int64_t file_time_ticks_per_second = int64_t(fs::ticks_per_second);
// Seconds from 1601-01-01 to 1970-01-01, both UTC.
inline constexpr int64_t file_time_unix_offset_seconds = int64_t(fs::unix_epoch_seconds);

// The file time of an instant; nanoseconds below a tick are dropped. 0 when the instant lies
// before 1601 or beyond what 64 bits of ticks hold (the year 30828), or when the nanoseconds
// are outside 0 to 999,999,999.
file_time file_time_from_unix(int64_t seconds, int32_t nanoseconds);

// The instant of a file time: seconds since 1970 (negative before it) and nanoseconds
// 0 to 999,999,900.
struct unix_instant {
  int64_t seconds = 0;
  int32_t nanoseconds = 0;
};
unix_instant unix_from_file_time(file_time value);

}  // namespace qr
