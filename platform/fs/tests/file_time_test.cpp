#include "platform/fs/file_time.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace qr::fs {
namespace {

// Host times anywhere in the range of time_t, including the ends, where the count of ticks
// since 1601 no longer fits: each converts without overflow, clamped to the range.
TEST(FileTime, HostTimesClampToTheRangeOfFileTimes) {
  constexpr int64_t epoch = int64_t(unix_epoch_seconds);
  constexpr int64_t last_second = int64_t(max_file_time / ticks_per_second) - epoch;
  constexpr int64_t most = std::numeric_limits<int64_t>::max();
  constexpr int64_t least = std::numeric_limits<int64_t>::min();
  struct Case {
    int64_t seconds;
    long nanoseconds;
    file_time expected;
  };
  const Case cases[] = {
      {0, 0, unix_epoch_seconds * ticks_per_second},
      {0, 999999999, unix_epoch_seconds * ticks_per_second + 9999999},
      {-epoch, 0, 1},  // 1601-01-01 itself is "no time", so the first tick stands for it
      {-epoch, 100, 1},
      {-epoch, 200, 2},
      {-epoch - 1, 999999999, 1},
      {least, 0, 1},
      {least, 999999999, 1},
      {last_second, 0, file_time(last_second + epoch) * ticks_per_second},
      {last_second, 999999999, max_file_time},  // the last tick lies within this second
      {last_second + 1, 0, max_file_time},
      {most / int64_t(ticks_per_second), 0, max_file_time},  // about the year 29 million
      {most, 999999999, max_file_time},
      {5, -1, (unix_epoch_seconds + 5) * ticks_per_second},  // not a valid time: its nearest
      {5, std::numeric_limits<long>::max(), (unix_epoch_seconds + 5) * ticks_per_second + 9999999},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.seconds << " s " << c.nanoseconds << " ns");
    timespec ts{};
    ts.tv_sec = time_t(c.seconds);
    ts.tv_nsec = c.nanoseconds;
    const file_time t = from_timespec(ts);
    EXPECT_EQ(t, c.expected);
    EXPECT_LE(t, max_file_time);
  }
}

TEST(FileTime, TimesRoundTripUpToTheLast) {
  for (const file_time t : {file_time(1), unix_epoch_seconds * ticks_per_second + 1234567,
                            max_file_time - 1, max_file_time}) {
    const timespec ts = to_timespec(t);
    EXPECT_EQ(from_timespec(ts), t) << t;
  }
}

}  // namespace
}  // namespace qr::fs
