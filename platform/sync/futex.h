#pragma once
// Internal: sleeping on 32-bit words in shared memory, across processes, with deadlines on
// the monotonic clock.

#include <time.h>

#include <atomic>
#include <cstdint>
#include <span>

namespace qr::sync::detail {

// A point on the monotonic clock, or never.
class deadline {
 public:
  // `milliseconds` from now; the value `forever_ms` never passes.
  static deadline after_ms(uint32_t milliseconds);
  static deadline never() { return deadline(); }
  bool is_never() const { return never_; }
  bool passed() const;
  // The earlier of this and `milliseconds` from now.
  deadline capped_ms(uint32_t milliseconds) const;
  timespec absolute() const;

  static constexpr uint32_t forever_ms = 0xFFFFFFFF;

 private:
  deadline() = default;
  bool never_ = true;
  int64_t ns_ = 0;
};

// Sleeps while *word equals `expected`, until woken or `until` passes. False when the
// deadline passed; true otherwise (a wake-up may be spurious: callers check again).
bool futex_wait(std::atomic<uint32_t>* word, uint32_t expected, const deadline& until);

// Sleeps while every words[i] equals expected[i]; as futex_wait otherwise.
bool futex_wait_any(std::span<std::atomic<uint32_t>* const> words,
                    std::span<const uint32_t> expected, const deadline& until);

// Wakes every thread of any process sleeping on the word.
void futex_wake_all(std::atomic<uint32_t>* word);

}  // namespace qr::sync::detail
