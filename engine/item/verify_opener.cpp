/*
 * Tracks files under lock_ as they go from queued to opening to opened: add queues, work opens,
 * and claim takes a file out of the stage it has reached.
 */
#include "engine/item/verify_opener.h"

#include <algorithm>

#include "engine/item/verify_ahead.h"

namespace qr::engine {

// thread_ is the last member, so the rest exist before work() starts.
verify_opener::verify_opener() : thread_([this] { work(); }) {}

void verify_opener::stop() {
  {
    std::lock_guard guard(lock_);
    stopping_ = true;
  }
  changed_.notify_all();
  if (thread_.joinable()) thread_.join();
}

void verify_opener::add(pending_verify& file) {
  {
    std::lock_guard guard(lock_);
    if (stopping_) return;
    file.opener_ = this;
    queue_.push_back(&file);
  }
  changed_.notify_all();
}

// Needs lock_ held and a file queued. With 60 MiB ahead, a 5 MiB file waits for a claim.
bool verify_opener::room_ahead() const {
  // One file however large, so a file larger than the bound is still opened ahead.
  return files_ahead_ == 0 ||
         (files_ahead_ < max_files && bytes_ahead_ + queue_.front()->recorded_size() <= max_bytes);
}

void verify_opener::work() {
  std::unique_lock guard(lock_);
  for (;;) {
    changed_.wait(guard, [&] { return stopping_ || (!queue_.empty() && room_ahead()); });
    if (stopping_) return;
    pending_verify* file = queue_.front();
    queue_.pop_front();
    opening_ = file;
    // Opening may block, so the lock is let go; opening_ marks the file meanwhile.
    guard.unlock();
    file->open();
    guard.lock();
    opening_ = nullptr;
    ++files_ahead_;
    bytes_ahead_ += file->recorded_size();
    file->opened_by_opener_ = true;
    changed_.notify_all();
  }
}

void verify_opener::claim(pending_verify& file) {
  std::unique_lock guard(lock_);
  // work() clears opening_ and sets opened_by_opener_ under one hold of the lock, so the test
  // below is final.
  changed_.wait(guard, [&] { return opening_ != &file; });
  if (file.opened_by_opener_) {
    --files_ahead_;
    bytes_ahead_ -= file.recorded_size();
    changed_.notify_all();
  } else if (auto at = std::find(queue_.begin(), queue_.end(), &file); at != queue_.end()) {
    // The opener has not come to it: its worker opens it.
    queue_.erase(at);
  }
}

}  // namespace qr::engine
