#pragma once
// The scheduler's clock: the present as a time value (seconds since 1970 UTC). Every rule that
// compares with the present reads it here, so that tests can fix it. Local time is the
// process's time zone (TZ as the C library last read it with tzset()).

#include <cstdint>

namespace qr::planner {

using clock_function = int64_t (*)();

// The present: the system clock, or the function a test set.
int64_t now();
// The system clock alone, whatever a test set: the clock the scheduler's timer fires on.
int64_t system_now();
// Replaces the clock; null restores the system clock. Not for use while other threads read
// the clock.
void set_clock(clock_function clock);

}  // namespace qr::planner
