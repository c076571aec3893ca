#pragma once
// File times as Windows counted them: 100-nanosecond intervals since
// 1601-01-01 UTC, in 64 bits. 0 means "no time" (not set, or leave unchanged).

#include <ctime>
#include <cstdint>

namespace qr::fs {

using file_time = uint64_t;

// Seconds from 1601-01-01 to 1970-01-01.
inline constexpr uint64_t unix_epoch_seconds = 11644473600ull;
inline constexpr uint64_t ticks_per_second = 10000000ull;

// The latest time: Windows kept file times as signed 64-bit counts, so the
// largest is that of the year 30828.
inline constexpr file_time max_file_time = file_time(INT64_MAX);

// Times before 1601 are clamped to the first tick, times past max_file_time to that; times
// before 1970 are kept.
file_time from_timespec(const timespec& ts);
timespec to_timespec(file_time t);

// The current time.
file_time now();

}  // namespace qr::fs
