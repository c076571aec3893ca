#include "engine/bundle/large_reads.h"

#include <algorithm>
#include <cstring>

#include "devices/device_codes.h"

namespace qr::bundle {

large_reads::large_reads(dev::backup_device& device)
    : device_(device), buffer_(std::make_unique_for_overwrite<uint8_t[]>(piece)) {}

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

bool large_reads::refill() {
  if (ended_) return false;
  int got = 0;
  device_.read(dev::type_data, buffer_.get(), int(piece), got);
  at_ = 0;
  fill_ = got > 0 ? std::min(size_t(got), piece) : 0;
  ended_ = fill_ == 0;
  return !ended_;
}

}  // namespace qr::bundle
