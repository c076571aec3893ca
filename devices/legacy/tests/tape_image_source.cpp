/*
 * Each image is parsed whole into a vector of records, and a single index into it plays the part
 * of the tape head. Spacing, direct reads and buffered reads all move that index, so they can be
 * mixed freely. Loading another volume replaces the vector and puts the index back to 0.
 */
#include "devices/legacy/tests/tape_image_source.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>

#include "devices/legacy/legacy_codes.h"

namespace qr::legacy::testing {

std::vector<tape_record> read_tap(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
  std::vector<tape_record> records;
  size_t at = 0;
  const auto word = [&](size_t p) {
    return uint32_t(bytes[p]) | uint32_t(bytes[p + 1]) << 8 | uint32_t(bytes[p + 2]) << 16 |
           uint32_t(bytes[p + 3]) << 24;
  };
  while (at + 4 <= bytes.size()) {
    const uint32_t length = word(at);
    at += 4;
    if (length == 0) {
      records.emplace_back(std::nullopt);
      continue;
    }
    // A record cut short by the end of the file is dropped, and the records before it are kept.
    if (length == 0xFFFFFFFF || at + length > bytes.size()) break;
    records.emplace_back(std::vector<uint8_t>(bytes.begin() + at, bytes.begin() + at + length));
    // Odd data is padded to an even length and followed by four more bytes: a length of 5 skips 5
    // + 1 + 4.
    at += length + (length & 1) + 4;
  }
  return records;
}

tape_image_source::tape_image_source(std::vector<std::string> volumes, bool changer)
    : volumes_(std::move(volumes)), changer_(changer) {
  if (!volumes_.empty()) records_ = read_tap(volumes_[0]);
}

tape_image_source::tape_image_source(std::vector<tape_record> records)
    : records_(std::move(records)) {}

bool tape_image_source::rewind() {
  position_ = 0;
  return true;
}

// Filemarks count as blocks here. A move past either end stops at that end and returns false: from
// 2, a count of -3 leaves position 0.
bool tape_image_source::space_blocks(int32_t count) {
  const int64_t target = int64_t(position_) + count;
  position_ = size_t(std::clamp<int64_t>(target, 0, int64_t(records_.size())));
  return target >= 0 && target <= int64_t(records_.size());
}

// Moves forward only, stopping just behind the last mark counted; a negative count moves nothing
// and returns false.
bool tape_image_source::space_filemarks(int32_t count) {
  while (count > 0 && position_ < records_.size()) {
    if (!records_[position_++]) --count;
  }
  return count == 0;
}

int tape_image_source::read_record(uint8_t* buffer, uint32_t room, uint32_t& length) {
  length = 0;
  if (position_ >= records_.size()) return block_failed;  // blank tape behind the data
  const tape_record& record = records_[position_++];
  if (!record) return block_filemark;
  // The index has already moved on, so whatever exceeds the room is lost to the next read.
  length = std::min<uint32_t>(room, uint32_t(record->size()));
  std::memcpy(buffer, record->data(), length);
  return block_ok;
}

int tape_image_source::read_direct(uint8_t* buffer, uint32_t room, uint32_t& length) {
  return read_record(buffer, room, length);
}

bool tape_image_source::start_buffered(uint32_t block_size, bool threaded) {
  buffered_ = true;
  threaded_ = threaded;
  block_size_ = block_size;
  return true;
}

int tape_image_source::next_buffered(uint8_t* buffer, uint32_t room, uint32_t& length) {
  length = 0;
  if (!buffered_) return block_failed;
  return read_record(buffer, std::min(room, block_size_), length);
}

bool tape_image_source::load_next() {
  // On failure the current records and position stay; a source built from records has no volumes
  // and ends here.
  if (volume_ + 1 >= volumes_.size()) return false;
  records_ = read_tap(volumes_[++volume_]);
  position_ = 0;
  return true;
}

int tape_image_source::change_medium() {
  if (!changer_) return 3;
  return load_next() ? medium_loaded : 3;
}

void tape_image_source::log(int, const char* text) { messages_.emplace_back(text); }

bool tape_image_source::logged(const std::string& text) const {
  return std::any_of(messages_.begin(), messages_.end(),
                     [&](const std::string& m) { return m.find(text) != std::string::npos; });
}

}  // namespace qr::legacy::testing
