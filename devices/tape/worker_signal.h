#pragma once
// A manual-reset signal between the caller of the buffered drive and its worker thread:
// set stays set until reset, and every wait is bounded so a missed signal costs one period.

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace qr {

class worker_signal {
 public:
  void set() {
    std::lock_guard<std::mutex> lock(mutex_);
    set_ = true;
    changed_.notify_all();
  }
  void reset() {
    std::lock_guard<std::mutex> lock(mutex_);
    set_ = false;
  }
  // True when the signal was set within `ms` milliseconds.
  bool wait(int ms) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return set_; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool set_ = false;
};

}  // namespace qr
