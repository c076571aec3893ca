#include "engine/bundle/large_reads.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "devices/device_codes.h"

namespace qr::bundle {

large_reads::large_reads(dev::backup_device& device)
    : device_(device), buffer_(make_aligned_bytes(piece)) {}

large_reads::~large_reads() {
  {
    std::lock_guard guard(lock_);
    quit_ = true;
  }
  changed_.notify_all();
  if (thread_.joinable()) thread_.join();
}

size_t large_reads::read(void* buffer, size_t length) {
  uint8_t* out = static_cast<uint8_t*>(buffer);
  size_t done = 0;
  while (done < length && (at_ < fill_ || refill())) {
    const size_t take = std::min(fill_ - at_, length - done);
    std::memcpy(out + done, buffer_.get() + at_, take);
    at_ += take;
    done += take;
  }
  return done;
}

void large_reads::stop_ahead() {
  std::unique_lock guard(lock_);
  ahead_ = usable_ = false;
  changed_.wait(guard, [this] { return !reading_; });
}

bool large_reads::refill() {
  if (ended_) return false;
  {
    std::unique_lock guard(lock_);
    changed_.wait(guard, [this] { return filled_ > 0 || !ahead_; });
    if (filled_ > 0) {
      // The emptied buffer goes back into the ring for the thread to fill again.
      slot& taken = ring_[first_];
      std::swap(buffer_, taken.bytes);
      at_ = 0;
      fill_ = taken.fill;
      first_ = (first_ + 1) % pieces_ahead;
      --filled_;
      guard.unlock();
      changed_.notify_all();
      return true;
    }
    // The thread has stopped and will not start again before we say so: the device is ours.
    changed_.wait(guard, [this] { return !reading_; });
  }
  if (!read_directly()) return false;
  if (fill_ == piece) {
    std::lock_guard guard(lock_);
    if (!usable_ || quit_) return true;
    ahead_ = true;
    if (!thread_.joinable()) {
      for (slot& s : ring_) s.bytes = make_aligned_bytes(piece);
      thread_ = std::thread([this] { read_ahead(); });
    }
  }
  changed_.notify_all();
  return true;
}

bool large_reads::read_directly() {
  int got = 0;
  device_.read(dev::type_data, buffer_.get(), int(piece), got);
  at_ = 0;
  fill_ = got > 0 ? std::min(size_t(got), piece) : 0;
  ended_ = fill_ == 0;
  return !ended_;
}

void large_reads::read_ahead() {
  std::unique_lock guard(lock_);
  for (;;) {
    changed_.wait(guard, [this] { return quit_ || (ahead_ && filled_ < pieces_ahead); });
    if (quit_) return;
    slot& into = ring_[(first_ + filled_) % pieces_ahead];
    reading_ = true;
    guard.unlock();
    // The slot is no one else's until it is counted as filled.
    const int got = device_.read_in_medium(into.bytes.get(), int(piece));
    guard.lock();
    reading_ = false;
    if (got > 0) {
      into.fill = size_t(got);
      ++filled_;
    }
    // A short answer is the medium's end: going on is the job thread's.
    if (got != int(piece)) ahead_ = false;
    if (got < 0) usable_ = false;
    changed_.notify_all();
  }
}

}  // namespace qr::bundle
