#pragma once
// foreign_tape_reader: what the tape stream reads tapes of other formats with. A legacy
// tagged set (plain, compressed or enciphered) or a tar or cpio archive is delivered as one
// item stream: a 384-byte record per item, then the item's data.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "devices/legacy/archive_item_stream.h"
#include "devices/legacy/archive_reader.h"
#include "devices/legacy/legacy_tape_reader.h"
#include "devices/legacy/tape_block_source.h"
#include "devices/legacy/tape_cipher.h"

namespace qr::legacy {

struct foreign_read_settings {
  int32_t read_length = 0;       // the probe length, the least archive block size
  bool threaded = true;          // buffered reading on its own thread
  uint32_t direct_block = 1024;  // the drive's block size, 1024 in variable mode
};

class foreign_tape_reader {
 public:
  explicit foreign_tape_reader(tape_block_source& source);

  // Opens the set at the tape's position for reading. `format` is the detected format code;
  // `status` holds the stream's status bits (status_archive for archives, else a legacy set)
  // and is updated. True when reading can begin.
  bool open(int32_t format, uint32_t& status, const foreign_read_settings& settings);
  // After read_next_volume and the user's loading of the next medium: goes on with the set.
  bool continue_volume(const foreign_read_settings& settings);

  // The item stream: read_ok with `count` bytes, read_end, read_next_volume or read_failed.
  int read(uint8_t* buffer, size_t length, size_t& count);

  // Checks the key against the legacy set's volume header and keeps it when accepted.
  // Refused when no legacy set is open.
  bool set_key(const void* key, size_t length);
  const tape_cipher& cipher() const { return cipher_; }

 private:
  tape_block_source& source_;
  tape_cipher cipher_;
  std::unique_ptr<archive_reader> archive_;
  std::unique_ptr<archive_item_stream> items_;
  legacy_tape_reader legacy_;
  bool legacy_open_ = false;
};

}  // namespace qr::legacy
