/*
 * Moves a source's bytes through a ring from a fill thread to one reader. Init sets the sizes and
 * allocates, Start launches the thread, which puts one unit at a time, and Get takes bytes out
 * until the source has ended and the ring is empty. One lock guards the counters and flags; each
 * side wakes the other after it has moved data.
 */
#include "disc/track_buffer.h"

#include <algorithm>
#include <cstring>

namespace qr::disc {

CTrackBuffer::~CTrackBuffer() { Stop(); }

bool CTrackBuffer::Init(CDataSource* source, size_t capacity, size_t unit, int percent) {
  Stop();
  std::lock_guard guard(lock_);
  source_ = source;
  capacity_ = capacity;
  unit_ = unit;
  // A 4 MiB ring at 80 percent gives a threshold of 3355443 bytes.
  threshold_ = percent < 0 || percent > 100 ? 0 : capacity * size_t(percent) / 100;
  written_ = read_ = 0;
  write_pos_ = read_pos_ = 0;
  ready_ = error_ = stop_ = false;
  // Nothing is filling yet, so a Get before Start returns 0 at once and does not wait.
  ended_ = true;
  if (!source || unit == 0 || unit > capacity || percent < 0 || percent > 100) return false;
  return ring_.Allocate(capacity) && unit_buffer_.Allocate(unit);
}

void CTrackBuffer::reset() {
  std::lock_guard guard(lock_);
  written_ = read_ = 0;
  write_pos_ = read_pos_ = 0;
  ready_ = error_ = stop_ = open_failed_ = false;
  ended_ = false;
}

bool CTrackBuffer::Start() {
  if (thread_.joinable()) {
    // A fill thread that has ended is collected; one still running is not started twice.
    {
      std::lock_guard guard(lock_);
      if (!ended_) return false;
    }
    thread_.join();
  }
  if (!ring_.data() || !unit_buffer_.data()) return false;
  reset();
  try {
    thread_ = std::thread([this] { fill(); });
  } catch (const std::system_error&) {
    std::lock_guard guard(lock_);
    // Start cleared this flag in reset; without a thread to set it, a later Get would wait
    // forever.
    ended_ = true;
    return false;
  }
  return true;
}

void CTrackBuffer::fill() {
  bool failed = !source_ || !source_->Open(std::string());
  const bool open_failed = failed;
  if (!failed) {
    bool stop_flag = false;
    for (;;) {
      unit_buffer_.Clear();
      const size_t n = source_->Read(unit_buffer_.data(), unit_, stop_flag);
      if (n == 0 || stop_flag) {
        // Bytes that came with the stop still belong to the data read so far.
        if (n > 0) put(unit_buffer_.data(), n);
        break;
      }
      put(unit_buffer_.data(), n);
      std::lock_guard guard(lock_);
      if (stop_) break;
    }
    // Only the source's own flag counts as an error; ending through Stop does not.
    failed = stop_flag;
    source_->Close();
  }
  // The result and the end are set under one lock, so a reader woken by the end already sees the
  // right error.
  std::lock_guard guard(lock_);
  error_ = failed;
  open_failed_ = open_failed;
  ended_ = true;
  ready_ = true;
  data_changed_.notify_all();
}

void CTrackBuffer::put(const uint8_t* data, size_t n) {
  std::unique_lock guard(lock_);
  space_changed_.wait(guard, [&] { return stop_ || written_ + n - read_ <= capacity_; });
  if (stop_) return;
  // Splits the copy at the ring's end: with capacity 10, position 8 and 4 bytes, 2 go to the end,
  // 2 to the front, and the next position is 2.
  const size_t first = std::min(n, capacity_ - write_pos_);
  std::memcpy(ring_.data() + write_pos_, data, first);
  std::memcpy(ring_.data(), data + first, n - first);
  write_pos_ = (write_pos_ + n) % capacity_;
  written_ += n;
  // Once set this stays set, so a later dip below the threshold does not hold the reader back.
  ready_ = ready_ || written_ > threshold_;
  data_changed_.notify_all();
}

bool CTrackBuffer::data_available(size_t n) const {
  if (ended_) return true;
  const uint64_t held = written_ - read_;
  // A full ring (no room for the filler's next unit) serves the reader too, whatever the
  // threshold, so the two threads never wait for each other.
  if (held + unit_ > capacity_) return true;
  return ready_ && held >= std::min<uint64_t>(n, capacity_);
}

size_t CTrackBuffer::Get(uint8_t* buffer, size_t n) {
  std::unique_lock guard(lock_);
  data_changed_.wait(guard, [&] { return data_available(n); });
  // May be less than asked for, when the source has ended or a full ring holds fewer than n bytes.
  const size_t count = size_t(std::min<uint64_t>(n, written_ - read_));
  const size_t first = std::min(count, capacity_ - read_pos_);
  if (count > 0) {
    std::memcpy(buffer, ring_.data() + read_pos_, first);
    std::memcpy(buffer + first, ring_.data(), count - first);
  }
  read_pos_ = capacity_ ? (read_pos_ + count) % capacity_ : 0;
  read_ += count;
  space_changed_.notify_all();
  return count;
}

void CTrackBuffer::Stop() {
  {
    // The lock must be released before the join, because the fill thread needs it to finish.
    std::lock_guard guard(lock_);
    stop_ = true;
    space_changed_.notify_all();
  }
  if (thread_.joinable()) thread_.join();
}

bool CTrackBuffer::HasError() const {
  std::lock_guard guard(lock_);
  return error_;
}

bool CTrackBuffer::OpenFailed() const {
  std::lock_guard guard(lock_);
  return open_failed_;
}

}  // namespace qr::disc
