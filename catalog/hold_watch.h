#pragma once
// A thread that ends the engine's recording hold (recording_session.h) when the engine stops
// reporting items: the engine may wait at a prompt for the next medium for as long as the user
// takes, and the hold must not keep other readers and writers out meanwhile. It runs only
// while a hold is held: armed when a hold begins, it wakes every `period`, asks under the
// catalogue's lock whether the hold is due to end, and leaves once no hold is left.

#include <chrono>
#include <condition_variable>
#include <functional>
#include <thread>

#include "catalog/catalogue_lock.h"

namespace qr::catalog {

class hold_watch {
 public:
  // `release_if_due` is called with `mutex` held; it ends the hold when it is due and answers
  // whether a hold is still held afterwards.
  hold_watch(catalogue_lock& mutex, std::function<bool()> release_if_due,
             std::chrono::milliseconds period);
  ~hold_watch();
  hold_watch(const hold_watch&) = delete;
  hold_watch& operator=(const hold_watch&) = delete;

  // Starts the thread unless it runs. The caller holds the mutex.
  void arm();

 private:
  void run();

  catalogue_lock& mutex_;
  std::function<bool()> release_if_due_;
  std::chrono::milliseconds period_;
  std::condition_variable_any wake_;
  std::thread thread_;
  bool running_ = false;  // guarded by mutex_
  bool stop_ = false;     // guarded by mutex_
};

}  // namespace qr::catalog
