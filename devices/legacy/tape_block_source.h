#pragma once
// tape_block_source: the tape as the foreign-format readers see it. The tape stream implements
// it over its drive: direct reads and positioning for probing and labels, buffered reading
// (the block ring) for data, and the medium change of a set that continues on another volume.
//
// One thread drives a source. Results are those of legacy_codes.h.

#include <cstdint>

namespace qr::legacy {

class tape_block_source {
 public:
  virtual ~tape_block_source() = default;

  // Rewinds the tape; true when done.
  virtual bool rewind() = 0;
  // Makes partition 0 the active partition where the drive has partitions; true when done
  // (also when the drive has none).
  virtual bool select_first_partition() = 0;
  // Spaces over `count` blocks, backwards when negative; true when done.
  virtual bool space_blocks(int32_t count) = 0;
  // Spaces over `count` filemarks forwards; true when done.
  virtual bool space_filemarks(int32_t count) = 0;

  // Reads the next block directly from the drive, at most `room` bytes. block_ok with its
  // length in `length`, block_filemark (length 0) or block_failed.
  virtual int read_direct(uint8_t* buffer, uint32_t room, uint32_t& length) = 0;

  // Starts buffered reading with requests of `block_size` bytes; true when started.
  virtual bool start_buffered(uint32_t block_size, bool threaded) = 0;
  // The next block of buffered reading, at most `room` bytes: block_ok with its length,
  // block_filemark at the end of the tape file, block_failed or block_error.
  virtual int next_buffered(uint8_t* buffer, uint32_t room, uint32_t& length) = 0;
  virtual void stop_buffered() = 0;

  // The set continues on the next medium: ejects it when there is no changer list and asks
  // for the next one. medium_loaded when the changer loaded it and the drive is ready.
  virtual int change_medium() = 0;

  // The tape layer's debug output: level 1 main events, 2 data-flow details.
  virtual void log(int level, const char* text) = 0;
};

}  // namespace qr::legacy
