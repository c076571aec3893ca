#include "catalog/hold_watch.h"

namespace qr::catalog {

hold_watch::hold_watch(catalogue_lock& mutex, std::function<bool()> release_if_due,
                       std::chrono::milliseconds period)
    : mutex_(mutex), release_if_due_(std::move(release_if_due)), period_(period) {}

hold_watch::~hold_watch() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  wake_.notify_all();
  if (thread_.joinable()) thread_.join();
}

void hold_watch::arm() {
  if (running_ || stop_) return;
  // A thread that left has cleared running_ under the lock the caller now holds: it is past
  // its last use of the lock and joins at once.
  if (thread_.joinable()) thread_.join();
  running_ = true;
  thread_ = std::thread([this] { run(); });
}

void hold_watch::run() {
  std::unique_lock lock(mutex_);
  while (!stop_) {
    wake_.wait_for(lock, period_);
    if (stop_ || !release_if_due_()) break;
  }
  running_ = false;
}

}  // namespace qr::catalog
