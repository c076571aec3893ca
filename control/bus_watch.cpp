#include "control/bus_watch.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

namespace qr::control {
namespace {

uint64_t now_us() {
  timespec t{};
  ::clock_gettime(CLOCK_MONOTONIC, &t);
  return uint64_t(t.tv_sec) * 1000000u + uint64_t(t.tv_nsec) / 1000u;
}

}  // namespace

// What the watching thread and the loop's thread share. The loop's thread alone reads the
// connection; it leaves the descriptor, events and deadline here for the watcher.
struct bus_watch::shared {
  std::mutex lock;
  std::condition_variable changed;
  bool armed = false;
  bool ending = false;
  bool alive = true;  // read and written on the loop's thread only
  int fd = -1;
  short events = 0;
  uint64_t deadline = UINT64_MAX;
  int wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  std::thread watcher;

  ~shared() {
    if (wake >= 0) ::close(wake);
  }
};

bus_watch::bus_watch(client& connection, poster post)
    : connection_(connection), post_(std::move(post)), shared_(std::make_shared<shared>()) {
  shared_->watcher = std::thread([s = shared_, this] {
    while (true) {
      int fd;
      short events;
      uint64_t deadline;
      {
        std::unique_lock hold(s->lock);
        s->changed.wait(hold, [&] { return s->armed || s->ending; });
        if (s->ending) return;
        fd = s->fd;
        events = s->events;
        deadline = s->deadline;
      }
      pollfd p[2] = {{fd, events, 0}, {s->wake, POLLIN, 0}};
      int timeout = -1;
      if (deadline != UINT64_MAX) {
        const uint64_t now = now_us();
        timeout = deadline <= now ? 0 : int(std::min<uint64_t>((deadline - now + 999) / 1000,
                                                                60000));
      }
      const int n = ::poll(p, 2, timeout);
      uint64_t drained = 0;
      if (p[1].revents & POLLIN) {
        [[maybe_unused]] const ssize_t r = ::read(s->wake, &drained, sizeof drained);
      }
      {
        std::lock_guard hold(s->lock);
        if (s->ending) return;
        // Woken to re-arm with new values: wait again without a dispatch.
        if (n > 0 && !(p[0].revents) && (p[1].revents & POLLIN)) continue;
        s->armed = false;
      }
      post_dispatch();
    }
  });
  // A call reads what arrives while it waits for its answer (a prompt among it) into the
  // connection's queue, where the descriptor no longer shows it and sd-bus's timeout does not
  // always tell: so after every call the queue is dispatched from the loop as well.
  connection_.on_call_done([this] {
    arm();
    post_dispatch();
  });
  arm();
}

void bus_watch::post_dispatch() {
  std::weak_ptr<shared> later = shared_;
  post_([later, this] {
    const std::shared_ptr<shared> keep = later.lock();
    if (!keep || !keep->alive) return;  // the watch has gone meanwhile
    connection_.dispatch();
    arm();
  });
}

bus_watch::~bus_watch() {
  connection_.on_call_done(nullptr);
  shared_->alive = false;
  {
    std::lock_guard hold(shared_->lock);
    shared_->ending = true;
  }
  shared_->changed.notify_all();
  const uint64_t one = 1;
  [[maybe_unused]] ssize_t w = ::write(shared_->wake, &one, sizeof one);
  shared_->watcher.join();
}

void bus_watch::arm() {
  {
    std::lock_guard hold(shared_->lock);
    shared_->fd = connection_.fd();
    shared_->events = connection_.poll_events();
    shared_->deadline = connection_.deadline();
    shared_->armed = true;
  }
  shared_->changed.notify_all();
  const uint64_t one = 1;
  [[maybe_unused]] ssize_t w = ::write(shared_->wake, &one, sizeof one);
}

}  // namespace qr::control
