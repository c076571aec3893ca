/*
 * Walks a tar or cpio archive item by item over a sequence of tape blocks. After open_input has
 * succeeded, next_item passes over what is left of the previous item, decodes a header and sets
 * data_left_ and data_pad_; read_data then hands out the item's bytes. They all draw on one block
 * buffer through position_ and filled_, and fill brings the next block when the two meet, so
 * headers, names and data may cross block borders.
 */
#include "devices/legacy/archive_reader.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "devices/legacy/legacy_codes.h"

namespace qr::legacy {
namespace {

constexpr uint32_t least_block = 65536;

}  // namespace

archive_reader::archive_reader(tape_block_source& source, uint32_t read_length, bool threaded)
    : source_(source), read_length_(read_length), threaded_(threaded) {}

archive_reader::~archive_reader() {
  if (open_) source_.stop_buffered();
}

int archive_reader::open_input(int kind, bool swap, uint32_t block_size) {
  // open_ is never cleared again, so one object serves a single archive.
  if (open_) return 1;
  const uint32_t size = std::max({block_size, read_length_, least_block});
  if (!source_.start_buffered(size, threaded_)) return 1;
  block_.assign(size, 0);
  position_ = filled_ = 0;
  data_left_ = data_pad_ = 0;
  at_end_ = false;
  kind_ = kind;
  swap_ = swap;
  open_ = true;
  return 0;
}

// Once at_end_ is set this answers block_filemark without asking the source, so reading does not
// run on into the next tape file.
int archive_reader::fill() {
  uint32_t length = 0;
  const int result = at_end_
                         ? block_filemark
                         : source_.next_buffered(block_.data(), uint32_t(block_.size()), length);
  if (result == block_filemark) {
    at_end_ = true;
    filled_ = position_ = 0;
    return block_filemark;
  }
  // An empty block would let the reader wait forever: it counts as a failed read.
  if (result != block_ok || length == 0) return block_failed;
  filled_ = std::min<size_t>(length, block_.size());
  position_ = 0;
  if (swap_) {
    // In a block of odd length the last byte has no partner and stays in place.
    for (size_t i = 0; i + 1 < filled_; i += 2) std::swap(block_[i], block_[i + 1]);
  }
  return block_ok;
}

int archive_reader::take(uint8_t* out, size_t length) {
  while (length) {
    if (position_ == filled_) {
      const int result = fill();
      if (result != block_ok) return result;
    }
    const size_t n = std::min(length, filled_ - position_);
    if (out) {
      std::memcpy(out, block_.data() + position_, n);
      out += n;
    }
    position_ += n;
    length -= n;
  }
  return block_ok;
}

int archive_reader::skip_item_rest() {
  uint64_t rest = data_left_ + data_pad_;
  // Cleared before the skipping starts, so a failure on the way does not make a later call skip
  // the same bytes again.
  data_left_ = data_pad_ = 0;
  constexpr uint64_t piece = 32768;
  while (rest) {
    const uint64_t n = std::min(rest, piece);
    const int result = take(nullptr, size_t(n));
    if (result == block_filemark) return item_data_end;
    if (result != block_ok) return item_failed;
    rest -= n;
  }
  return item_ready;
}

// Ends a tar archive whose zero blocks are followed by something that is not a header. Buffered
// reading is stopped before the tape is moved past the filemark.
int archive_reader::archive_end() {
  source_.stop_buffered();
  source_.space_filemarks(1);
  at_end_ = true;
  return item_archive_end;
}

int archive_reader::next_item(archive_item& item) {
  if (!open_) return item_failed;
  const int skipped = skip_item_rest();
  if (skipped != item_ready) return skipped;
  return kind_ == archive_tar ? next_tar(item) : next_cpio(item);
}

int archive_reader::next_tar(archive_item& item) {
  uint8_t header[tar_block];
  bool zeros = false;
  for (;;) {
    const int result = take(header, sizeof header);
    // The end-of-archive blocks ran up to the filemark: the archive is complete.
    if (result == block_filemark) return zeros ? item_archive_end : item_data_end;
    if (result != block_ok) return item_failed;
    if (all_zero(header, sizeof header)) {
      zeros = true;
      continue;
    }
    // Zero blocks alone do not end the archive: a valid header after them is still read as an
    // item. Without zero blocks before it, a bad checksum means this is not a tar header.
    if (!tar_checksum_ok(header)) return zeros ? archive_end() : item_not_header;
    read_tar_header(header, item);
    data_left_ = item.size;
    // Data is filled up to whole 512-byte blocks: size 1000 leaves 488 in the last block and needs
    // 24 bytes of padding, while size 1024 needs none.
    data_pad_ = size_t((tar_block - item.size % tar_block) % tar_block);
    return item.name.empty() ? item_empty_name : item_ready;
  }
}

// block_ok says only that the bytes were read; found tells whether they form a header. On a second
// try the bytes move down by one and a single new byte is added, so the stream stays placed
// directly after the header.
int archive_reader::cpio_header(uint8_t* header, size_t size, bool& found, archive_item& item,
                                size_t& name_size) {
  const auto parse = [&] {
    return kind_ == archive_cpio_binary ? read_cpio_binary(header, item, name_size)
                                        : read_cpio_ascii(header, item, name_size);
  };
  int result = take(header, size);
  if (result != block_ok) return result;
  found = parse();
  if (found) return block_ok;
  // A pad byte may stand before the header.
  std::memmove(header, header + 1, size - 1);
  result = take(header + size - 1, 1);
  if (result != block_ok) return result;
  found = parse();
  return block_ok;
}

int archive_reader::next_cpio(archive_item& item) {
  const bool binary = kind_ == archive_cpio_binary;
  uint8_t header[cpio_ascii_header];
  bool found = false;
  size_t name_size = 0;
  const int result =
      cpio_header(header, binary ? cpio_binary_header : cpio_ascii_header, found, item, name_size);
  if (result == block_filemark) return item_data_end;
  if (result != block_ok) return item_failed;
  // The name length comes from the tape, so it is limited before it sizes a buffer.
  if (!found || name_size > archive_name_limit) return item_not_header;

  // The old binary form keeps the name and the data at even lengths.
  std::vector<uint8_t> name(name_size + (binary ? name_size & 1 : 0) + 1, 0);
  // The extra last byte stays 0 and terminates the name even if the tape holds no NUL. A binary
  // name length of 5 makes 7 bytes, of which 6 are read: the name and its pad byte.
  const int named = take(name.data(), name.size() - 1);
  if (named == block_filemark) return item_data_end;
  if (named != block_ok) return item_failed;
  item.name.assign(reinterpret_cast<const char*>(name.data()));
  data_left_ = item.size;
  data_pad_ = binary ? size_t(item.size & 1) : 0;
  if (item.name == cpio_trailer) {
    // The rest of the tape file is padding.
    data_left_ = data_pad_ = 0;
    while (fill() == block_ok) {
    }
    return item_archive_end;
  }
  if (item.name.empty()) return item_empty_name;
  finish_cpio_item(item);
  return item_ready;
}

int archive_reader::read_data(uint8_t* buffer, size_t length, size_t& count) {
  count = 0;
  if (data_left_ == 0) return item_archive_end;
  const size_t wanted = size_t(std::min<uint64_t>(length, data_left_));
  while (count < wanted) {
    // Data is still owed here, so a filemark counts as a failure just like a read error. count
    // keeps the bytes copied before it.
    if (position_ == filled_ && fill() != block_ok) return item_failed;
    const size_t n = std::min(wanted - count, filled_ - position_);
    std::memcpy(buffer + count, block_.data() + position_, n);
    position_ += n;
    count += n;
    data_left_ -= n;
  }
  return item_ready;
}

}  // namespace qr::legacy
