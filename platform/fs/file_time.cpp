#include "platform/fs/file_time.h"

namespace qr::fs {

file_time from_timespec(const timespec& ts) {
  const int64_t ticks = (int64_t(ts.tv_sec) + int64_t(unix_epoch_seconds)) * int64_t(ticks_per_second) +
                        ts.tv_nsec / 100;
  return ticks > 0 ? file_time(ticks) : 1;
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
