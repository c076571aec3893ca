#include "platform/sync/futex.h"

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>

namespace qr::sync::detail {
namespace {

static_assert(std::atomic<uint32_t>::is_always_lock_free && sizeof(std::atomic<uint32_t>) == 4,
              "futex words must be plain 32-bit words");

int64_t now_ns() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return int64_t(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

// Older kernels lack the vectored wait; they get short sleeps on the first word instead.
std::atomic<bool> waitv_missing{false};
constexpr uint32_t fallback_slice_ms = 10;

}  // namespace

deadline deadline::after_ms(uint32_t milliseconds) {
  deadline d;
  if (milliseconds == forever_ms) return d;
  d.never_ = false;
  d.ns_ = now_ns() + int64_t(milliseconds) * 1000000;
  return d;
}

bool deadline::passed() const { return !never_ && now_ns() >= ns_; }

deadline deadline::capped_ms(uint32_t milliseconds) const {
  deadline cap = after_ms(milliseconds);
  if (never_ || cap.ns_ < ns_) return cap;
  return *this;
}

timespec deadline::absolute() const {
  timespec ts;
  ts.tv_sec = time_t(ns_ / 1000000000);
  ts.tv_nsec = long(ns_ % 1000000000);
  return ts;
}

bool futex_wait(std::atomic<uint32_t>* word, uint32_t expected, const deadline& until) {
  timespec relative{};
  timespec* timeout = nullptr;
  if (!until.is_never()) {
    const timespec at = until.absolute();
    const int64_t left = (int64_t(at.tv_sec) * 1000000000 + at.tv_nsec) - now_ns();
    if (left <= 0) return false;
    relative.tv_sec = time_t(left / 1000000000);
    relative.tv_nsec = long(left % 1000000000);
    timeout = &relative;
  }
  // Shared futex (no FUTEX_PRIVATE_FLAG): the word lives in memory other processes map.
  const long rc = syscall(SYS_futex, reinterpret_cast<uint32_t*>(word), FUTEX_WAIT, expected,
                          timeout, nullptr, 0);
  if (rc == -1 && errno == ETIMEDOUT) return false;
  return true;
}

bool futex_wait_any(std::span<std::atomic<uint32_t>* const> words,
                    std::span<const uint32_t> expected, const deadline& until) {
  if (words.empty()) return !until.passed();
  if (words.size() == 1) return futex_wait(words[0], expected[0], until);
  if (!waitv_missing.load(std::memory_order_relaxed)) {
    // On the stack: a wait allocates nothing.
    futex_waitv waiters[FUTEX_WAITV_MAX];
    if (words.size() > FUTEX_WAITV_MAX) return false;
    for (size_t i = 0; i < words.size(); ++i) {
      waiters[i] = {};
      waiters[i].val = expected[i];
      waiters[i].uaddr = reinterpret_cast<uintptr_t>(words[i]);
      waiters[i].flags = FUTEX_32;
    }
    timespec at{};
    if (!until.is_never()) at = until.absolute();
    const long rc = syscall(SYS_futex_waitv, waiters, static_cast<unsigned>(words.size()), 0u,
                            until.is_never() ? nullptr : &at, CLOCK_MONOTONIC);
    if (rc >= 0) return true;
    if (errno == ETIMEDOUT) return false;
    if (errno != ENOSYS) return true;  // EAGAIN (a word changed), EINTR: look again
    waitv_missing.store(true);
  }
  futex_wait(words[0], expected[0], until.capped_ms(fallback_slice_ms));
  return !until.passed();
}

void futex_wake_all(std::atomic<uint32_t>* word) {
  syscall(SYS_futex, reinterpret_cast<uint32_t*>(word), FUTEX_WAKE, INT_MAX, nullptr, nullptr, 0);
}

}  // namespace qr::sync::detail
