// Reading a set: its header, the data blocks through the drive's ring, the trailer that
// tells the end of the set from the end of a medium, the next set and positioning.
#include <cstring>

#include "devices/tape/tape_log.h"
#include "devices/tape/tape_stream.h"

namespace qr {

bool tape_stream::start_reading() {
  if (drive_.start_reading(tape_block_bytes, threaded_) != 0) {
    tape_log(1, "Error starting buffered reading");
    return false;
  }
  tape_log(1, "Tape reading opened");
  return true;
}

// Stopping when buffered reading is already off is harmless here: a nonzero result from the drive
// only skips the log line.
void tape_stream::stop_reading() {
  if (drive_.stop_reading() == 0) tape_log(1, "Tape reading closed");
}

// Opens the set whose header comes next on the tape. On success the tape stands behind the header,
// buffered reading runs, and written_header_ holds the header that continue_read() later compares
// the next medium with.
bool tape_stream::open_set_for_reading() {
  // The header has already been read by the fast identification, so reading it again here would
  // swallow data.
  if (fast_id_done_) {
    written_header_ = current_header_;
    return start_reading();
  }
  tape_set_header h;
  std::vector<uint8_t> block(std::max(header_block_size(), uint32_t(set_header_size)));
  uint32_t n = 0;
  if (drive_.read_blocks(block.data(), uint32_t(block.size()), &n) != tape_done ||
      n < std::min<uint32_t>(header_block_size(), set_header_size)) {
    tape_log(1, "Tape error reading tape header");
    return false;
  }
  h = tape_set_header::from_block(block.data(), n);
  if (n > 65536 || n < 44) {
    tape_log(1, "Invalid header format");
    return false;
  }
  if (!h.is_set_header()) {
    tape_log(1, "Tape is not a Quorlith backup (tag miscompare)");
    return false;
  }
  // A continuation tape holds the middle of a set, so a restore cannot begin with it.
  if (h.kind_is(kind_continuation)) {
    tape_log(1, "Tape is a backup continuation tape");
    return false;
  }
  tape_log(1, "Found tape (%08x)", h.set_id());
  written_header_ = h;
  current_header_ = h;
  header_known_ = true;
  return start_reading();
}

// Refills block_ from the ring. On stream_ok or stream_media_changed the new bytes lie between
// cursor_ 0 and limit_; with other results the two stay as they were and buffered reading is
// stopped.
int tape_stream::fill_block(bool no_trailer) {
  bool changed = false;
  for (;;) {
    uint32_t n = 0;
    const int r = drive_.take_block(block_.data(), tape_block_bytes, &n);
    if (r == 0) {
      limit_ = std::min(n, tape_block_bytes);
      cursor_ = 0;
      return changed ? stream_media_changed : stream_ok;
    }
    // Buffered reading ends before the trailer is looked at; continue_read() starts it afresh on
    // the next medium.
    stop_reading();
    // An end met right after a media change, before one block was taken, counts as a failure and
    // not as the end of the set.
    if (r != tape_end_of_medium || changed) {
      tape_log(1, "Read failed, sense code %04x", drive_.last_sense_code());
      return stream_failed;
    }
    if (no_trailer) return stream_end;
    tape_set_header trailer;
    if (!read_header_block(trailer, nullptr)) return stream_failed;
    // Only an end-of-media trailer leads on to another medium; a different kind closes the set.
    if (!trailer.kind_is(kind_end_media)) return stream_end;
    if (request_.slots.empty()) drive_.unload(false);
    if (load_next_medium() == load_from_changer && continue_read() == 0) {
      ++changer_loads_;
      changed = true;
      continue;
    }
    // Lets next_media() call continue_read() once the user has put a medium in.
    continuation_pending_ = true;
    return stream_needs_medium;
  }
}

// Copies from block_ and refills it as needed, across media if the changer supplies them. The
// count is reset here and grows with each copy, so it also holds the bytes delivered before a
// failure.
int tape_stream::read(uint8_t* buffer, uint32_t length, uint32_t* count, bool no_trailer) {
  if (mode_ != mode_read) {
    tape_log(1, "Read called in wrong mode (%d)", mode_);
    return stream_failed;
  }
  tape_log(2, "Read data (%d)", int(length));
  last_result = 0;
  status_ |= status_in_call;
  if (count) *count = 0;
  if (end_of_data_) {
    tape_log(2, "Read returning EOD");
    status_ &= ~uint32_t(status_in_call);
    return stream_end;
  }
  int stop = 0;
  bool changed = false;
  uint32_t got = 0;
  while (got < length && !end_of_data_ && stop == 0) {
    // With 60 bytes left in the block and 100 wanted, this pass copies 60, fill_block() fetches
    // the next block and the second pass copies 40. Before the first block n is 0, which leads
    // straight to the refill.
    const uint32_t n = std::min(length - got, limit_ - cursor_);
    std::memcpy(buffer + got, block_.data() + cursor_, n);
    cursor_ += n;
    got += n;
    // A negative delivered_ means the position is unknown, and counting from it would make it look
    // valid.
    if (delivered_ >= 0) delivered_ += n;
    if (count) *count += n;
    // A satisfied caller does not trigger a refill, so an end or media change just behind the last
    // byte is reported by the next call.
    if (cursor_ < limit_ || got == length) continue;
    const int r = fill_block(no_trailer);
    if (r == stream_ok) {
      tape_log(2, "Read block - ok");
      continue;
    }
    tape_log(1, "Read block exception (%d)", r);
    if (r == stream_media_changed) changed = true;
    else if (r == stream_end) end_of_data_ = true;
    else stop = r;
  }
  status_ &= ~uint32_t(status_in_call | status_loading);
  // A read cut short by the end still returns its bytes as a success; stream_end comes with the
  // following call.
  if (end_of_data_ && got == 0) {
    tape_log(2, "Read returning EOD");
    return stream_end;
  }
  if (stop != 0) return stop;
  return changed ? stream_media_changed : stream_ok;
}

// Accepts the medium in the drive only as the direct successor of the last one. Returns 0 with
// buffered reading running, continue_wrong_medium on a mismatch, or 1 on other failures.
int tape_stream::continue_read() {
  if (!wait_ready(ready_wait_seconds)) return 1;
  const tape_set_header before = written_header_;
  if (fast_tape_id() != 0) identify();
  const tape_set_header& now = current_header_;
  // After the medium with sequence 0, only sequence 1 with the same set name and id passes.
  if (!header_known_ || !now.kind_is(kind_continuation) ||
      now.media_sequence() != before.media_sequence() + 1 || now.set_name() != before.set_name() ||
      now.set_id() != before.set_id())
    return continue_wrong_medium;
  // fast_tape_id left the tape behind the continuation header: the data follows.
  written_header_ = now;
  // Offset in the set at which this medium's data begins; seek() subtracts it to get a place on
  // this tape.
  medium_base_ = delivered_;
  start_block_ = 0;
  // Without fast identification the tape is brought to the first data block by rewinding and
  // reading past the header.
  if (!fast_id_done_) {
    drive_.rewind(false);
    tape_set_header skip;
    if (!read_header_block(skip, nullptr)) return 1;
  }
  if (!start_reading()) return 1;
  continuation_pending_ = false;
  return 0;
}

// Unread data is read and dropped first, which also follows the set over its media, so that the
// tape stands behind the trailer.
int tape_stream::next_set() {
  if (mode_ != mode_read) return stream_failed;
  if (last_result == stream_ok || last_result == stream_media_changed) {
    std::vector<uint8_t> rest(tape_block_bytes);
    int r;
    do {
      uint32_t n = 0;
      r = read(rest.data(), tape_block_bytes, &n, false);
    } while (r == stream_ok || r == stream_media_changed);
    if (r != stream_end) return r;
    last_result = stream_end;
  }
  if (last_result == stream_needs_medium) return stream_needs_medium;
  if (last_result != stream_end) return stream_failed;
  if (drive_.mode() == buffered_reading) stop_reading();
  fill_ = cursor_ = limit_ = 0;
  end_of_data_ = false;
  // The filemark behind the "End set" trailer.
  std::vector<uint8_t> probe(tape_block_bytes);
  uint32_t n = 0;
  if (drive_.read_blocks(probe.data(), tape_block_bytes, &n) != tape_end_of_medium)
    return stream_failed;
  delivered_ = 0;
  medium_base_ = 0;
  fast_id_done_ = false;
  // Asked before the header is read, so position_in_set() must count the header in as well.
  start_block_ = read_start_block();
  last_result = stream_ok;
  const bool opened = (status_ & status_legacy) ? open_foreign_read() : open_set_for_reading();
  return opened ? 0 : next_set_none;
}

int64_t tape_stream::tell() const {
  if (mode_ == mode_read) return delivered_;
  if (mode_ == mode_write) return int64_t(write_position_);
  return -1;
}

// Puts the tape at a data block of the current medium, by locating if possible, else by rewinding
// and spacing. With one header block and 64 drive blocks per data block, index 2 gives 1 + 2 * 64
// = 129 blocks to pass.
int tape_stream::position_in_set(uint64_t block_index) {
  // The header block, then data blocks of drive_blocks_per_data_block() drive blocks each.
  const uint64_t header_blocks = header_block_size() / std::max<uint32_t>(1, uint32_t(drive_.block_size()));
  const uint64_t blocks = (drive_.block_size() == 0 ? 1 : header_blocks) +
                          block_index * drive_blocks_per_data_block();
  if (locate_supported_ && start_block_ >= 0 &&
      drive_.locate(uint32_t(uint64_t(start_block_) + blocks)) == tape_done)
    return 0;
  if (medium_base_ != 0 && start_block_ < 0) return 1;
  if (drive_.rewind(false) != tape_done) return 1;
  int32_t spaced = 0;
  if (written_header_.media_sequence() == 0 && request_.set_number > 1) {
    // Each earlier set leaves two filemarks, one on either side of its trailer: set 3 lies behind
    // 2 * 3 - 2 = 4 of them.
    const int32_t want = 2 * request_.set_number - 2;
    if (drive_.space_filemarks(want, &spaced) != tape_done || spaced != want) return 1;
  }
  if (blocks > 0 && (drive_.space_blocks(int32_t(blocks), &spaced) != tape_done ||
                     spaced != int32_t(blocks)))
    return 1;
  return 0;
}

// Skips by reading, so a media change on the way is followed. If the data ends too early the
// position becomes unknown; zero bytes succeed without a read.
int tape_stream::discard(uint64_t bytes) {
  std::vector<uint8_t> sink(tape_block_bytes);
  while (bytes > 0) {
    const uint32_t want = uint32_t(std::min<uint64_t>(bytes, tape_block_bytes));
    uint32_t n = 0;
    const int r = read(sink.data(), want, &n, false);
    bytes -= n;
    if (r == stream_end || (r == stream_ok && n == 0)) {
      delivered_ = -1;
      return seek_end;
    }
    if (r != stream_ok && r != stream_media_changed) {
      delivered_ = -1;
      return seek_positioning_failed;
    }
  }
  return seek_ok;
}

int tape_stream::seek(uint64_t offset) {
  if (mode_ != mode_read) return seek_not_reading;
  const int64_t target = int64_t(offset);
  // A short way forward is cheaper to read through than to reposition for.
  if (delivered_ >= 0 && target >= delivered_ &&
      uint64_t(target - delivered_) < seek_read_forward)
    return discard(uint64_t(target - delivered_));
  if (delivered_ >= 0 && target < delivered_ && !(locate_supported_ && start_block_ >= 0))
    return seek_behind;
  // The target lies on an earlier medium, which is no longer in the drive.
  if (target < medium_base_) return seek_behind;
  // Reposition the tape at the data block that holds the target, then read up to it.
  const uint64_t within = uint64_t(target - medium_base_);
  // Were tape_block_bytes 32768, 100000 bytes into the medium would give index 3, starting at
  // 98304, and leave 1696 bytes to discard.
  const uint64_t index = within / tape_block_bytes;
  if (drive_.mode() == buffered_reading) stop_reading();
  fill_ = cursor_ = limit_ = 0;
  end_of_data_ = false;
  if (position_in_set(index) != 0) {
    delivered_ = -1;
    return seek_positioning_failed;
  }
  if (!start_reading()) return seek_positioning_failed;
  delivered_ = medium_base_ + int64_t(index * tape_block_bytes);
  return discard(within - index * tape_block_bytes);
}

int tape_stream::close_read(bool eject_medium) {
  if (drive_.mode() == buffered_reading) stop_reading();
  return_medium();
  mode_ = mode_none;
  tape_alert_check();
  if (eject_medium) eject();
  return 0;
}

}  // namespace qr
