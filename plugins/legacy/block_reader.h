#pragma once
// Hands out the bytes of a legacy volume block by block. An uncompressed volume is read
// straight from the archive. A compressed volume is a run of segments, each a segment header
// (its form given by the header mode) followed by frames: a 16-bit frame word, bit 15 set
// for a stored frame of (word & 0x7FFF) bytes, clear for a QIC-122 frame of that many bytes.
// A compressed frame only opens a segment; a read resuming inside a segment takes a stored
// frame there and passes over anything else.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "plugins/legacy/archive_device.h"

namespace qr::legacyset {

class block_reader {
 public:
  static constexpr size_t block_size = 8192;

  explicit block_reader(archive_device& device);

  // Header mode 0 (none), 1, 2 or 4; restarts the expansion state.
  void set_transform(int mode);
  // Forgets a frame in progress, after the device was repositioned.
  void reset_transform();
  // The next block of volume bytes; false at the end of the archive or on a read failure.
  bool next(const uint8_t*& data, size_t& length);
  // The segment whose header was read last (compressed volumes).
  uint32_t header_segment() const { return header_segment_; }

 private:
  bool read_exact(uint8_t* into, size_t n);
  bool skip(size_t n);
  bool find_frame();

  archive_device& device_;
  int mode_ = 0;
  std::vector<uint8_t> raw_;
  std::vector<uint8_t> expanded_;
  uint32_t frame_left_ = 0;
  bool frame_stored_ = false;
  bool frame_new_ = false;
  size_t leftover_offset_ = 0;
  size_t leftover_count_ = 0;
  uint32_t header_segment_ = 0;
};

}  // namespace qr::legacyset
