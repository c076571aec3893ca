/*
 * Reads a legacy set that may span several volumes. open() reads the volume header directly, takes
 * the set's flags from it and starts buffered reading. read() then moves bytes from the payload
 * through decoded_ and the framer into the caller's buffer, and at a filemark after_filemark()
 * decides whether the set ends or goes on. If the changer does not supply the next volume, read()
 * returns read_next_volume and continue_volume() resumes once it is loaded. The framer and its
 * place survive a change of volume.
 */
#include "devices/legacy/legacy_tape_reader.h"

#include <algorithm>
#include <cstring>

#include "devices/legacy/legacy_codes.h"
#include "devices/legacy/legacy_format.h"

namespace qr::legacy {
namespace {

// The direct read of a volume header in variable block mode.
constexpr uint32_t variable_mode_block = 1024;

legacy_read_settings normalised(legacy_read_settings settings) {
  if (settings.direct_block == 0) settings.direct_block = variable_mode_block;
  return settings;
}

bool label_is(const std::vector<uint8_t>& block, const char* label) {
  // The size is tested first, as after_filemark() passes blocks cut to the length actually read.
  return block.size() >= volume::label + volume::label_size &&
         std::memcmp(block.data() + volume::label, label, volume::label_size) == 0;
}

}  // namespace

legacy_tape_reader::legacy_tape_reader(tape_block_source& source, const tape_cipher& cipher)
    : source_(source),
      cipher_(cipher),
      payload_(source, cipher),
      decoded_(legacy_payload::block_request) {}

bool legacy_tape_reader::read_header_block(std::vector<uint8_t>& block, uint32_t size) {
  source_.log(2, "Doing direct read");
  // Room for at least 390 bytes (382 + 8) lets callers read every header field without testing the
  // length. An 80-byte block can pass the check below, and its missing fields read as 0.
  block.assign(std::max<uint32_t>(size, volume::minimum_size), 0);
  uint32_t length = 0;
  if (source_.read_direct(block.data(), size, length) != block_ok) return false;
  block.resize(std::max<size_t>(length, volume::minimum_size));  // zero-filled behind
  return length >= volume::detect_size && has_tag(block.data() + volume::tag_1);
}

bool legacy_tape_reader::start_volume(std::vector<uint8_t>&& block, bool threaded) {
  header_ = std::move(block);
  // compressed_ still holds what open() found; the headers of later volumes are not asked. The
  // reset drops the old volume's block, while framer_ is left alone.
  payload_.reset(compressed_);
  if (!source_.start_buffered(legacy_payload::block_request, threaded)) return false;
  source_.log(1, "Tape reading opened");
  return true;
}

bool legacy_tape_reader::open(uint32_t& status, const legacy_read_settings& settings) {
  // Cleared before the read, so a failed open leaves none of these bits from an earlier tape.
  status &= ~(status_foreign | status_compressed | status_enciphered);
  settings_ = normalised(settings);
  std::vector<uint8_t> block;
  if (!read_header_block(block, settings_.direct_block)) return false;
  compressed_ = block[volume::compressed] != 0;
  enciphered_ = (block[volume::cipher_flags] & volume::enciphered_bit) != 0;
  status |= status_foreign | (compressed_ ? status_compressed : 0) |
            (enciphered_ ? status_enciphered : 0);
  // Reset here and not in start_volume(), because an item may be split across two volumes.
  framer_.reset();
  pending_ = pending_at_ = 0;
  set_end_ = volume_done_ = false;
  return start_volume(std::move(block), settings.threaded);
}

// The next volume has the same four bytes of date and time and a number one higher. The number is
// compared as a byte, so 0 follows 255.
bool legacy_tape_reader::is_next_volume(const std::vector<uint8_t>& block) const {
  return label_is(block, label_header) &&
         std::memcmp(block.data() + volume::dos_date, header_.data() + volume::dos_date, 4) == 0 &&
         block[volume::number] == uint8_t(header_[volume::number] + 1);
}

bool legacy_tape_reader::continue_volume(const legacy_read_settings& settings) {
  const legacy_read_settings next = normalised(settings);
  std::vector<uint8_t> block;
  // Without an opened volume there is nothing to compare with. A wrong medium leaves header_ and
  // the flags unchanged, so a later call still looks for the same volume.
  if (header_.empty() || !read_header_block(block, next.direct_block) || !is_next_volume(block)) {
    return false;
  }
  settings_ = next;
  set_end_ = volume_done_ = false;
  return start_volume(std::move(block), next.threaded);
}

// Returns read_ok for each orderly outcome and leaves the decision in set_end_ and volume_done_.
// With both clear, the next volume is already being read.
int legacy_tape_reader::after_filemark() {
  // Buffered reading stops before the direct read that looks behind the filemark.
  source_.stop_buffered();
  std::vector<uint8_t> block(std::max<uint32_t>(settings_.direct_block, volume::minimum_size));
  uint32_t length = 0;
  source_.log(2, "Doing direct read");
  const int result = source_.read_direct(block.data(), settings_.direct_block, length);
  if (result == block_filemark) {
    set_end_ = true;  // two filemarks: nothing follows the set
    return read_ok;
  }
  if (result != block_ok) return read_failed;
  block.resize(length);
  // Only an end-of-volume label announces a continuation; a different block belongs to something
  // behind this set.
  if (!label_is(block, label_end_of_volume)) {
    set_end_ = true;
    return read_ok;
  }
  // Set before the changer is tried, so each early return below makes read() ask for the next
  // volume. It is cleared only once the new volume is being read.
  volume_done_ = true;
  if (source_.change_medium() != medium_loaded || !source_.rewind()) return read_ok;
  std::vector<uint8_t> next;
  if (!read_header_block(next, settings_.direct_block) || !is_next_volume(next)) return read_ok;
  // The changer's continuation is read without the I/O thread.
  if (!start_volume(std::move(next), false)) {
    source_.log(1, "InitReading failed");
    return read_ok;
  }
  volume_done_ = false;
  return read_ok;
}

int legacy_tape_reader::read(uint8_t* buffer, size_t length, size_t& count) {
  count = 0;
  if (set_end_) return read_end;
  if (enciphered_ && !cipher_.key_accepted()) {
    // Without the key the blocks would be framed as noise and the set would look empty.
    source_.log(1, "Enciphered legacy tape needs its key");
    return read_failed;
  }
  while (count < length && !set_end_ && !volume_done_) {
    if (pending_ == 0) {
      const int result = payload_.fetch(decoded_.data(), decoded_.size(), pending_);
      pending_at_ = 0;
      if (result == read_end) {
        if (after_filemark() != read_ok) return read_failed;
        // Goes back to the loop condition: the flags end the loop, or the next fetch reads from
        // the new volume. pending_ is 0 here, as read_end comes with nothing produced.
        continue;
      }
      if (result != read_ok) {
        source_.log(1, "Legacy tape read failed");
        return read_failed;
      }
    }
    const uint8_t* in = decoded_.data() + pending_at_;
    size_t in_left = pending_;
    uint8_t* out = buffer + count;
    size_t out_left = length - count;
    if (!framer_.frame(in, in_left, out, out_left)) {
      source_.log(1, "Legacy tape format error");
      return read_failed;
    }
    // The framer may stop early when the caller's buffer is full. With 32768 pending and 2768 left
    // over, the position moves on by 30000 and the rest waits for the next call.
    pending_at_ += pending_ - in_left;
    pending_ = in_left;
    count = length - out_left;
  }
  // Bytes already delivered are returned with read_ok first; the end of the set or volume is
  // reported by the following call.
  if (count == 0 && set_end_) return read_end;
  if (count == 0 && volume_done_) return read_next_volume;
  return read_ok;
}

}  // namespace qr::legacy
