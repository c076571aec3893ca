#pragma once
// archive_reader: the items of a tar or cpio archive on tape, taken from buffered reading
// (with every byte pair exchanged for tapes written with swapped bytes).

#include <cstddef>
#include <cstdint>
#include <vector>

#include "devices/legacy/archive_header.h"
#include "devices/legacy/tape_block_source.h"

namespace qr::legacy {

class archive_reader {
 public:
  // `read_length` is the drive's probe length, the least block size of buffered reading.
  archive_reader(tape_block_source& source, uint32_t read_length, bool threaded);
  ~archive_reader();
  archive_reader(const archive_reader&) = delete;
  archive_reader& operator=(const archive_reader&) = delete;

  // Starts buffered reading with blocks of the larger of `block_size` and the read length.
  // 0, or 1 when already open or when reading could not start.
  int open_input(int kind, bool swap, uint32_t block_size);
  // Passes over the rest of the current item and reads the next header. item_ready,
  // item_archive_end, item_data_end (the tape file ended on the way), item_empty_name,
  // item_not_header or item_failed.
  int next_item(archive_item& item);
  // Up to `length` bytes of the current item's data: read_ok (block_ok) with `count` bytes,
  // item_archive_end (2) when the item has no more, item_failed when the tape ends first.
  int read_data(uint8_t* buffer, size_t length, size_t& count);

 private:
  // Fills the block: block_ok, block_filemark at the end of the tape file, block_failed.
  int fill();
  // Copies exactly `length` bytes (or passes over them when `out` is null): block_ok,
  // block_filemark when the tape file ended first, block_failed.
  int take(uint8_t* out, size_t length);
  int skip_item_rest();
  int next_tar(archive_item& item);
  int next_cpio(archive_item& item);
  // Reads a cpio header of `size` bytes, stepping one byte forward when the first try
  // holds no magic. block_ok with the header read, or the failure of take.
  int cpio_header(uint8_t* header, size_t size, bool& found, archive_item& item, size_t& name_size);
  int archive_end();

  tape_block_source& source_;
  uint32_t read_length_;
  bool threaded_;
  bool open_ = false;
  bool swap_ = false;
  bool at_end_ = false;
  int kind_ = 0;
  std::vector<uint8_t> block_;
  size_t position_ = 0;
  size_t filled_ = 0;
  uint64_t data_left_ = 0;
  size_t data_pad_ = 0;
};

}  // namespace qr::legacy
