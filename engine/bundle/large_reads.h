#pragma once
// large_reads: the reading side of a set on a device whose data reads stop at the end of the
// medium they took bytes from (backup_device::reads_stop_at_medium_end), a set file on disk
// above all. It asks the device for a quarter megabyte a call rather than the 4 KB of the
// stream's ring, so reading a large set costs a few thousand read calls rather than a quarter
// of a million, and the kernel sees one long sequential reader.
//
// Such a device answers a medium's end short and goes on to the next medium only when a read
// finds the current one already over, so asking for more never makes it ask for a next medium
// sooner: that happens when the reader wants bytes past the end, as with small reads. Only an
// answer of nothing ends the data (the set's end, or a read that failed); a short answer is
// just a medium's end, however many of them follow one another.

#include <cstddef>
#include <cstdint>
#include <memory>

#include "devices/backup_device.h"

namespace qr::bundle {

class large_reads {
 public:
  static constexpr size_t piece = size_t(256) << 10;

  // The device is not owned and outlives the reader.
  explicit large_reads(dev::backup_device& device);

  // Delivers `length` bytes; fewer only once the data has ended.
  size_t read(void* buffer, size_t length);

 private:
  // One read of the device into the buffer: false once it answered nothing.
  bool refill();

  dev::backup_device& device_;
  std::unique_ptr<uint8_t[]> buffer_;
  size_t at_ = 0;    // the next byte to deliver
  size_t fill_ = 0;  // bytes the last read gave
  bool ended_ = false;
};

}  // namespace qr::bundle
