#include "platform/fs/file_time.h"

#include <algorithm>
#include <cstdint>

namespace qr::fs {
namespace {

constexpr int64_t nanoseconds_per_tick = 100;
constexpr int64_t nanoseconds_per_second = 1000000000;
// The last second whose first tick still fits the signed 64-bit count Windows kept its
// times in.
constexpr int64_t last_whole_second =
    int64_t(max_file_time / ticks_per_second) - int64_t(unix_epoch_seconds);

}  // namespace

file_time from_timespec(const timespec& ts) {
  const int64_t seconds = ts.tv_sec;
  if (seconds < -int64_t(unix_epoch_seconds)) return 1;
  if (seconds > last_whole_second) return max_file_time;
  // A nanosecond field outside one second is not a time the host gives; take its nearest.
  const int64_t nanoseconds = std::clamp<int64_t>(ts.tv_nsec, 0, nanoseconds_per_second - 1);
  const uint64_t whole = uint64_t(seconds + int64_t(unix_epoch_seconds)) * ticks_per_second;
  const uint64_t ticks = whole + uint64_t(nanoseconds / nanoseconds_per_tick);
  return ticks == 0 ? 1 : std::min(ticks, max_file_time);
}

timespec to_timespec(file_time t) {
  timespec ts{};
  ts.tv_sec = time_t(int64_t(t / ticks_per_second) - int64_t(unix_epoch_seconds));
  ts.tv_nsec = long(t % ticks_per_second) * 100;
  return ts;
}

file_time now() {
  timespec ts{};
  ::clock_gettime(CLOCK_REALTIME, &ts);
  return from_timespec(ts);
}

}  // namespace qr::fs
