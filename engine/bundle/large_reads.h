#pragma once
// large_reads: the reading side of a set on a device whose data reads stop at the end of the
// medium they took bytes from (backup_device::reads_stop_at_medium_end), a set file on disk
// above all. It asks the device for a megabyte a call rather than the 4 KB of the stream's
// ring, so reading a large set costs a thousand read calls a gigabyte rather than a quarter
// of a million, and the kernel sees one long sequential reader. A set file is read around the
// system's cache, one request at a time, so the size of a piece is the size of a request:
// while a verify reads the compared files beside it, a verify of large stored files ran about
// a fifth faster with pieces of a megabyte than of a quarter.
//
// Such a device answers a medium's end short and goes on to the next medium only when a read
// finds the current one already over, so asking for more never makes it ask for a next medium
// sooner: that happens when the reader wants bytes past the end, as with small reads. Only an
// answer of nothing ends the data (the set's end, or a read that failed); a short answer is
// just a medium's end, however many of them follow one another.
//
// Reading ahead: copying the set out of the page cache is a large share of a restore's job
// thread, which every item passes through. So, once the reader has taken its first piece, a
// thread of its own reads up to `pieces_ahead` more with the device's read_in_medium, which
// never goes on to a next medium. It stops at the medium's end (or a failed read) and hands
// the device back: the next read, and with it any next medium and its prompts, is the job
// thread's own, as without reading ahead; a full piece read so starts the thread again. The
// two never call the device at the same time, and the device sees the same sequence of media.
//
// The pieces lie on block boundaries (aligned_bytes.h), so a device that reads around the
// system's cache can put the set's bytes straight into them.

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

#include "devices/backup_device.h"
#include "foundation/aligned_bytes.h"

namespace qr::bundle {

class large_reads {
 public:
  static constexpr size_t piece = size_t(1) << 20;
  static constexpr size_t pieces_ahead = 4;

  // The device is not owned and outlives the reader.
  explicit large_reads(dev::backup_device& device);
  ~large_reads();
  large_reads(const large_reads&) = delete;
  large_reads& operator=(const large_reads&) = delete;

  // Delivers `length` bytes; fewer only once the data has ended.
  size_t read(void* buffer, size_t length);
  // No more reading ahead: once this returns the device is the caller's alone. Called when
  // the stream has met its end, so nothing past it is read that is not already.
  void stop_ahead();

 private:
  struct slot {
    aligned_bytes bytes;
    size_t fill = 0;
  };

  // The next piece into buffer_: false once the data has ended.
  bool refill();
  // One read of the device by the job thread itself.
  bool read_directly();
  void read_ahead();

  dev::backup_device& device_;
  aligned_bytes buffer_;
  size_t at_ = 0;    // the next byte to deliver
  size_t fill_ = 0;  // bytes the last read gave
  bool ended_ = false;

  std::mutex lock_;
  std::condition_variable changed_;
  slot ring_[pieces_ahead];
  size_t first_ = 0;     // the oldest piece read ahead
  size_t filled_ = 0;    // pieces read ahead, not yet taken
  bool ahead_ = false;   // the reading thread may use the device
  bool reading_ = false; // the reading thread is inside a device read
  bool usable_ = true;   // false once the device answered that it cannot read so
  bool quit_ = false;
  std::thread thread_;  // started with the first piece
};

}  // namespace qr::bundle
