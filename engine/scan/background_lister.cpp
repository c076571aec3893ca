#include "engine/scan/background_lister.h"

#include <system_error>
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
  try {
    thread_ = std::thread([this] { serve(); });
  } catch (const std::system_error&) {
    // No thread to be had: nothing is listed ahead, and the caller lists each folder it asks
    // for, as it would one the thread had not started on.
  }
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

void background_lister::expect(const place& parent, const std::vector<std::string>& folders) {
  if (folders.empty()) return;
  start();
  {
    std::lock_guard<std::mutex> lock(mutex_);
    place at = parent;
    at.push_back(0);
    for (const std::string& folder : folders) {
      queued_.emplace(at, folder);
      places_.emplace(folder, at);
      ++at.back();
    }
  }
  wanted_.notify_one();
}

shared_folder_listing background_lister::take(const std::string& folder) {
  if (thread_.joinable() && rights_ != thread_rights()) forget();
  std::unique_lock<std::mutex> lock(mutex_);
  listed_.wait(lock, [&] { return listing_ != folder; });
  if (const auto found = done_.find(folder); found != done_.end()) {
    shared_folder_listing entries = std::move(found->second.entries);
    done_weight_ -= held_weight(entries);
    done_.erase(found);
    lock.unlock();
    wanted_.notify_one();
    return entries;
  }
  // Not started on: this caller lists it, so that nobody else does.
  if (const auto queued = places_.find(folder); queued != places_.end()) {
    queued_.erase(queued->second);
    places_.erase(queued);
  }
  lock.unlock();
  return list_(folder);
}

std::vector<background_lister::finished> background_lister::finished_since() {
  std::vector<finished> out;
  std::lock_guard<std::mutex> lock(mutex_);
  for (const std::string& folder : finished_)
    if (const auto found = done_.find(folder); found != done_.end()) out.push_back(found->second);
  finished_.clear();
  return out;
}

void background_lister::forget() {
  stop();
  // With the thread gone, nothing else holds the listings: they close their folders here.
  queued_.clear();
  places_.clear();
  done_.clear();
  done_weight_ = 0;
  finished_.clear();
}

void background_lister::serve() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    wanted_.wait(lock, [&] {
      return stopping_ || (!queued_.empty() && done_weight_ < entries_ahead);
    });
    if (stopping_) return;
    const auto next = queued_.begin();
    place at = next->first;
    const std::string folder = std::move(next->second);
    queued_.erase(next);
    places_.erase(folder);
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
      done_.emplace(folder, finished{folder, std::move(at), std::move(*entries)});
      finished_.push_back(folder);
    }
    listing_.reset();
    listed_.notify_one();
  }
}

}  // namespace qr::engine
