#pragma once
// A waitable timer armed at an absolute instant of the real-time clock. It is waited on like an
// auto-reset event (alone or together with events): when the instant comes it becomes
// signalled, and a wait that takes it resets it. Setting the system clock moves the expiry
// with it, so a timer armed for 14:00 fires at 14:00 by the clock, however the clock was
// changed meanwhile.
//
// The timer is unnamed and belongs to this process. Arming an armed timer replaces its
// instant; cancelling stops an armed timer and clears a signal it gave and nobody took.

#include <cstdint>
#include <memory>

#include "platform/sync/status.h"
#include "platform/sync/waitable.h"

namespace qr::sync {

class waitable_timer : public waitable {
 public:
  waitable_timer();
  ~waitable_timer() override;
  waitable_timer(const waitable_timer&) = delete;
  waitable_timer& operator=(const waitable_timer&) = delete;

  // Makes the timer (not armed, not signalled). status::failed when the system refuses.
  status create();
  // Arms it for `seconds` and `nanoseconds` since 1970 (UTC); an instant already past
  // signals at once. status::not_open before create().
  status arm_at(int64_t seconds, int32_t nanoseconds = 0);
  // Disarms it and clears its signal. ok also when it was not armed.
  status cancel();
  bool armed() const;

 private:
  struct watcher;
  std::unique_ptr<watcher> watcher_;
};

}  // namespace qr::sync
