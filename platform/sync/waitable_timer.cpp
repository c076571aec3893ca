#include "platform/sync/waitable_timer.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <thread>

#include "platform/sync/event.h"

namespace qr::sync {

// A thread per armed instant sleeps on a real-time timerfd (whose absolute expiry follows
// changes of the clock) and on an eventfd that a cancel writes, and sets the event that the
// waiters see.
struct waitable_timer::watcher {
  event fired;
  int cancel_fd = -1;
  std::thread sleeper;
  std::atomic<bool> armed{false};

  ~watcher() {
    stop();
    if (cancel_fd >= 0) ::close(cancel_fd);
  }

  void stop() {
    if (sleeper.joinable()) {
      const uint64_t one = 1;
      (void)!::write(cancel_fd, &one, sizeof one);
      sleeper.join();
      uint64_t drained = 0;
      (void)!::read(cancel_fd, &drained, sizeof drained);
    }
    armed = false;
  }

  void sleep_until(int timer_fd) {
    pollfd fds[2] = {{timer_fd, POLLIN, 0}, {cancel_fd, POLLIN, 0}};
    for (;;) {
      const int n = ::poll(fds, 2, -1);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 || (fds[1].revents & POLLIN)) break;
      if (fds[0].revents & POLLIN) {
        uint64_t expirations = 0;
        if (::read(timer_fd, &expirations, sizeof expirations) < 0 && errno == EINTR) continue;
        armed = false;
        fired.set();
        break;
      }
    }
    ::close(timer_fd);
  }
};

waitable_timer::waitable_timer() = default;
waitable_timer::~waitable_timer() = default;

status waitable_timer::create() {
  auto w = std::make_unique<watcher>();
  const status made = w->fired.create("", reset_mode::automatic, false);
  if (!succeeded(made)) return made;
  w->cancel_fd = ::eventfd(0, EFD_CLOEXEC);
  if (w->cancel_fd < 0) return status::failed;
  watcher_ = std::move(w);
  waitable::operator=(watcher_->fired);
  return status::ok;
}

status waitable_timer::arm_at(int64_t seconds, int32_t nanoseconds) {
  if (!watcher_) return status::not_open;
  if (nanoseconds < 0 || nanoseconds >= 1000000000) return status::invalid_argument;
  watcher_->stop();
  watcher_->fired.reset();
  const int timer_fd = ::timerfd_create(CLOCK_REALTIME, TFD_CLOEXEC);
  if (timer_fd < 0) return status::failed;
  itimerspec when{};
  when.it_value.tv_sec = static_cast<time_t>(seconds);
  when.it_value.tv_nsec = nanoseconds;
  // A zero expiry would disarm the timerfd: an instant at or before 1970 is simply past.
  if (when.it_value.tv_sec <= 0 && when.it_value.tv_nsec == 0) when.it_value.tv_nsec = 1;
  if (::timerfd_settime(timer_fd, TFD_TIMER_ABSTIME, &when, nullptr) != 0) {
    ::close(timer_fd);
    return status::failed;
  }
  watcher_->armed = true;
  watcher* w = watcher_.get();
  watcher_->sleeper = std::thread([w, timer_fd] { w->sleep_until(timer_fd); });
  return status::ok;
}

status waitable_timer::cancel() {
  if (!watcher_) return status::not_open;
  watcher_->stop();
  watcher_->fired.reset();
  return status::ok;
}

bool waitable_timer::armed() const { return watcher_ && watcher_->armed.load(); }

}  // namespace qr::sync
