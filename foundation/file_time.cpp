#include "foundation/file_time.h"

namespace qr {

file_time file_time_from_unix(int64_t seconds, int32_t nanoseconds) {
  if (nanoseconds < 0 || nanoseconds > 999'999'999) return 0;
  if (seconds < -file_time_unix_offset_seconds) return 0;
  // Unsigned addition: seconds near INT64_MAX must not overflow on the way.
  const uint64_t since_1601 = uint64_t(seconds) + uint64_t(file_time_unix_offset_seconds);
  const uint64_t max_seconds = UINT64_MAX / uint64_t(file_time_ticks_per_second);
  if (since_1601 > max_seconds) return 0;
  const uint64_t ticks = since_1601 * uint64_t(file_time_ticks_per_second);
  const uint64_t fraction = uint64_t(nanoseconds / 100);
  if (ticks > UINT64_MAX - fraction) return 0;
  return ticks + fraction;
}

unix_instant unix_from_file_time(file_time value) {
  const timespec ts = fs::to_timespec(value);
  return {int64_t(ts.tv_sec), int32_t(ts.tv_nsec)};
}

}  // namespace qr
