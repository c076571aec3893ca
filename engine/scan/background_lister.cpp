#include "engine/scan/background_lister.h"

#include <algorithm>
#include <utility>

namespace qr::engine {

background_lister::background_lister(lister list) : list_(std::move(list)) {}

background_lister::~background_lister() { stop(); }

void background_lister::start() {
  // A folder listed with other rights than the caller's may show what the caller may not
  // see (or hide what it may): the thread and what it listed go when they changed.
  thread_rights now;
  if (thread_.joinable() && rights_ == now) return;
  forget();
  rights_ = std::move(now);
  thread_ = std::thread([this] { serve(); });
}

void background_lister::stop() {
  if (!thread_.joinable()) return;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  wanted_.notify_one();
  thread_.join();
  stopping_ = false;
}

void background_lister::expect(const std::vector<std::string>& folders) {
  if (folders.empty()) return;
  start();
  {
    std::lock_guard<std::mutex> lock(mutex_);
    expected_.insert(expected_.begin(), folders.begin(), folders.end());
  }
  wanted_.notify_one();
}

shared_folder_listing background_lister::take(const std::string& folder) {
  if (thread_.joinable() && rights_ != thread_rights()) forget();
  std::unique_lock<std::mutex> lock(mutex_);
  listed_.wait(lock, [&] { return listing_ != folder; });
  if (const auto found = done_.find(folder); found != done_.end()) {
    shared_folder_listing entries = std::move(found->second);
    done_weight_ -= held_weight(entries);
    done_.erase(found);
    lock.unlock();
    wanted_.notify_one();
    return entries;
  }
  // Not started on: this caller lists it, so that nobody else does.
  if (const auto queued = std::find(expected_.begin(), expected_.end(), folder);
      queued != expected_.end())
    expected_.erase(queued);
  lock.unlock();
  return list_(folder);
}

void background_lister::forget() {
  stop();
  // With the thread gone, nothing else holds the listings: they close their folders here.
  expected_.clear();
  done_.clear();
  done_weight_ = 0;
}

void background_lister::serve() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    wanted_.wait(lock, [&] {
      return stopping_ || (!expected_.empty() && done_weight_ < entries_ahead);
    });
    if (stopping_) return;
    const std::string folder = std::move(expected_.front());
    expected_.pop_front();
    listing_ = folder;
    lock.unlock();
    std::optional<shared_folder_listing> entries;
    try {
      entries = list_(folder);
    } catch (...) {
      // Left to the caller, which lists it again when it asks and meets the failure itself.
    }
    lock.lock();
    if (entries) {
      done_weight_ += held_weight(*entries);
      done_.emplace(folder, std::move(*entries));
    }
    listing_.reset();
    listed_.notify_one();
  }
}

}  // namespace qr::engine
