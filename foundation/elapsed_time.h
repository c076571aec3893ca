#pragma once
// Spans between two millisecond counts of a clock, for the job log's total time.

#include <cstdint>

namespace qr {

// Whole seconds between a and b: |a - b| / 1000.
int64_t elapsed_seconds(int64_t a, int64_t b);

// The same span as "hh:mm:ss" (hours grow past two digits when needed). The text lives in a
// buffer of the calling thread that the thread's next call overwrites.
const char* elapsed_text(int64_t a, int64_t b);

}  // namespace qr
