#include "foundation/elapsed_time.h"

#include <cstdio>

namespace qr {

int64_t elapsed_seconds(int64_t a, int64_t b) {
  // The difference of the two as unsigned never overflows, whatever the counts are.
  const uint64_t span = a > b ? uint64_t(a) - uint64_t(b) : uint64_t(b) - uint64_t(a);
  return int64_t(span / 1000);
}

const char* elapsed_text(int64_t a, int64_t b) {
  thread_local char text[32];
  const int64_t seconds = elapsed_seconds(a, b);
  std::snprintf(text, sizeof text, "%02lld:%02d:%02d", static_cast<long long>(seconds / 3600),
                int(seconds / 60 % 60), int(seconds % 60));
  return text;
}

}  // namespace qr
