#include "engine/item/disk_compare.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

namespace qr::engine {

namespace {

// A worker compares one file at a time; its buffer serves every file it compares.
uint8_t* thread_buffer() {
  thread_local const std::unique_ptr<uint8_t[]> buffer =
      std::make_unique_for_overwrite<uint8_t[]>(disk_compare::piece);
  return buffer.get();
}

}  // namespace

disk_compare::disk_compare(int fd) : fd_(fd), buffer_(thread_buffer()), ended_(fd < 0) {}

bool disk_compare::refill() {
  at_ = held_ = 0;
  // Read on to a whole piece or to the end: the end of a file that fits in one piece is then
  // known without a call of its own.
  while (!ended_ && held_ < piece) {
    const ssize_t n = ::read(fd_, buffer_ + held_, piece - held_);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ended_ = true;
      break;
    }
    held_ += size_t(n);
  }
  return held_ > 0;
}

bool disk_compare::same(const uint8_t* data, size_t length) {
  while (!differs_ && length > 0) {
    if (at_ == held_ && !refill()) {
      differs_ = true;
      break;
    }
    const size_t n = std::min(length, held_ - at_);
    if (std::memcmp(buffer_ + at_, data, n) != 0) differs_ = true;
    at_ += n;
    data += n;
    length -= n;
  }
  return !differs_;
}

bool disk_compare::at_end() {
  if (differs_) return false;
  return at_ == held_ && !refill();
}

}  // namespace qr::engine
