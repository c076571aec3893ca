/*
 * Maps tape positions onto byte offsets in one open image and turns the words found there into
 * steps. A caller keeps the position itself: it passes an offset in and goes on from the returned
 * step's start or next. The file descriptor is the object's only state, and reads and writes name
 * their offset, so calls don't disturb each other's position. The three writers build their bytes
 * in memory and hand them to write_at, which cuts the image first.
 */
#include "platform/scsi/simh_tape.h"

#include <fcntl.h>
#include <unistd.h>

namespace qr::scsi {
namespace {

void put_le32(uint8_t* at, uint32_t v) {
  at[0] = uint8_t(v);
  at[1] = uint8_t(v >> 8);
  at[2] = uint8_t(v >> 16);
  at[3] = uint8_t(v >> 24);
}

}  // namespace

simh_tape::simh_tape(const std::string& path, bool read_only) {
  fd_ = ::open(path.c_str(), (read_only ? O_RDONLY : O_RDWR) | O_CLOEXEC);
}

simh_tape::~simh_tape() {
  if (fd_ >= 0) ::close(fd_);
}

// A short read fails just like an error, so a word cut off by the end of the file is not used.
bool simh_tape::read_word(uint64_t at, uint32_t& word) const {
  uint8_t b[4];
  if (::pread(fd_, b, 4, off_t(at)) != 4) return false;
  word = uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
  return true;
}

tape_step simh_tape::forward(uint64_t at, std::vector<uint8_t>* data) const {
  tape_step step;
  for (;;) {
    step.start = at;
    step.next = at;
    uint32_t word = 0;
    // An unreadable word ends the tape like the marker does. start and next both stay on it, so a
    // write there replaces the marker.
    if (!read_word(at, word) || word == simh_end_of_medium) {
      step.kind = tape_object::end_of_data;
      return step;
    }
    if (word == simh_erase_gap) {
      // Gaps are stepped over one word at a time, so start ends up at the object behind them, not
      // at the offset asked for.
      at += 4;
      continue;
    }
    if (word == simh_filemark) {
      step.kind = tape_object::filemark;
      step.next = at + 4;
      return step;
    }
    step.length = word & simh_length_mask;
    step.next = at + simh_record_size(step.length);
    uint32_t trailer = 0;
    // Bits 24 to 30 must be clear. With 5 data bytes the trailer is at at + 10, after the header,
    // data and one pad byte, and next is at + 14.
    if ((word & ~(simh_bad_record | simh_length_mask)) != 0 ||
        !read_word(at + 4 + step.length + (step.length & 1), trailer) || trailer != word) {
      step.kind = tape_object::bad;
      return step;
    }
    step.kind = (word & simh_bad_record) ? tape_object::bad : tape_object::record;
    if (data && step.kind == tape_object::record) {
      data->resize(step.length);
      if (::pread(fd_, data->data(), step.length, off_t(at + 4)) != ssize_t(step.length))
        step.kind = tape_object::bad;
    }
    return step;
  }
}

tape_step simh_tape::backward(uint64_t at) const {
  tape_step step;
  step.start = step.next = at;
  while (at >= 4) {
    uint32_t word = 0;
    if (!read_word(at - 4, word)) break;
    if (word == simh_erase_gap) {
      at -= 4;
      continue;
    }
    if (word == simh_filemark) {
      step.kind = tape_object::filemark;
      step.start = at - 4;
      return step;
    }
    const uint32_t length = word & simh_length_mask;
    // Without this check the unsigned subtraction below would wrap to a huge offset.
    if (simh_record_size(length) > at) break;
    step.start = at - simh_record_size(length);
    step.length = length;
    uint32_t header = 0;
    step.kind = read_word(step.start, header) && header == word && !(word & simh_bad_record)
                    ? tape_object::record
                    : tape_object::bad;
    return step;
  }
  // Reached at the beginning, perhaps after gaps only, or when a word could not be read or its
  // length reaches back before offset 0.
  step.kind = at == 0 ? tape_object::end_of_data : tape_object::bad;
  step.start = at;
  return step;
}

bool simh_tape::write_at(uint64_t at, std::span<const uint8_t> bytes) {
  if (::ftruncate(fd_, off_t(at)) != 0) return false;
  return ::pwrite(fd_, bytes.data(), bytes.size(), off_t(at)) == ssize_t(bytes.size());
}

bool simh_tape::write_record(uint64_t at, std::span<const uint8_t> data) {
  const uint32_t length = uint32_t(data.size());
  // A zero length would read back as a filemark.
  if (length == 0 || length > simh_length_mask) return false;
  // The zero fill supplies the pad byte. Five data bytes make 18: header 0-3, data 4-8, pad 9,
  // trailer 10-13, marker 14-17. The next object then starts at 14, over the marker.
  std::vector<uint8_t> bytes(simh_record_size(length) + 4, 0);
  put_le32(bytes.data(), length);
  std::copy(data.begin(), data.end(), bytes.begin() + 4);
  put_le32(bytes.data() + 4 + length + (length & 1), length);
  put_le32(bytes.data() + bytes.size() - 4, simh_end_of_medium);
  return write_at(at, bytes);
}

bool simh_tape::write_filemark(uint64_t at) {
  uint8_t bytes[8];
  put_le32(bytes, simh_filemark);
  put_le32(bytes + 4, simh_end_of_medium);
  return write_at(at, bytes);
}

bool simh_tape::erase(uint64_t at) {
  uint8_t bytes[4];
  put_le32(bytes, simh_end_of_medium);
  return write_at(at, bytes);
}

}  // namespace qr::scsi
