#pragma once
// legacy_tape_reader: reads a set of the legacy tagged format as the item stream (each item a
// 384-byte record, then its data), across volumes: a volume that ends with an "EOV1" block
// continues on the next one, which the changer loads or the user is asked for.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "devices/legacy/legacy_payload.h"
#include "devices/legacy/legacy_record_framer.h"
#include "devices/legacy/tape_block_source.h"
#include "devices/legacy/tape_cipher.h"

namespace qr::legacy {

struct legacy_read_settings {
  uint32_t direct_block = 1024;  // the drive entry's block size, 1024 in variable mode (0)
  bool threaded = true;          // buffered reading on its own thread
};

class legacy_tape_reader {
 public:
  legacy_tape_reader(tape_block_source& source, const tape_cipher& cipher);

  // Opens a set at the tape's position (its volume header block comes next): sets
  // status_foreign and, as the header says, status_compressed and status_enciphered in
  // `status` (clearing them first). True when reading can begin.
  bool open(uint32_t& status, const legacy_read_settings& settings);
  // Continues the set on the medium now loaded, after read answered read_next_volume: its
  // first block must be the header of the next volume of this set. The item stream goes on
  // where it stopped.
  bool continue_volume(const legacy_read_settings& settings);

  // Reads up to `length` bytes of the item stream: read_ok with `count` bytes, read_end when
  // the set has no more, read_next_volume when the next volume must be loaded by the user,
  // read_failed on a tape error or malformed data.
  int read(uint8_t* buffer, size_t length, size_t& count);

  // The volume header block of the volume being read (empty before open).
  const std::vector<uint8_t>& volume_header() const { return header_; }

 private:
  // Reads the first block of a volume directly; true when it is a volume header block.
  bool read_header_block(std::vector<uint8_t>& block, uint32_t size);
  bool is_next_volume(const std::vector<uint8_t>& block) const;
  bool start_volume(std::vector<uint8_t>&& block, bool threaded);
  // At a filemark of the payload: the volume continues, the set ends, or the read fails.
  int after_filemark();

  tape_block_source& source_;
  const tape_cipher& cipher_;
  legacy_read_settings settings_;
  std::vector<uint8_t> header_;
  bool compressed_ = false;
  bool enciphered_ = false;
  legacy_payload payload_;
  legacy_record_framer framer_;
  std::vector<uint8_t> decoded_;
  size_t pending_ = 0;
  size_t pending_at_ = 0;
  bool set_end_ = false;
  bool volume_done_ = false;
};

}  // namespace qr::legacy
