// Writing a set: the header, the data blocks through the drive's ring, the trailers, and
// the move to the next medium when the tape fills.
#include <cstring>
#include <ctime>

#include "devices/tape/tape_log.h"
#include "devices/tape/tape_stream.h"

namespace qr {

int tape_stream::write_header_block(const tape_set_header& h) {
  std::vector<uint8_t> block(header_block_size(), 0);
  std::memcpy(block.data(), h.data(), set_header_size);
  uint32_t written = 0;
  const int r = drive_.write_blocks(block.data(), uint32_t(block.size()), &written);
  return r == tape_done || r == tape_end_of_medium ? 0 : 1;
}

int tape_stream::write_trailer(const char* kind) {
  tape_set_header trailer = written_header_;
  trailer.set_kind(kind);
  return write_header_block(trailer);
}

int tape_stream::write_set_header(const uint8_t* record, size_t size) {
  tape_set_header h;
  if (continuation_pending_) {
    h = tape_set_header::make(kind_continuation, written_header_.record_bytes(), set_record_size);
    h.set_media_sequence(written_header_.media_sequence() + 1);
    h.set_carried(written_header_.carried());
  } else {
    if (mode_ != mode_write || header_written_) return stream_failed;
    h = tape_set_header::make(kind_begin_set, record, size);
    h.set_media_sequence(0);
    if (!request_.append) {
      h.set_carried(0);
      drive_.rewind(false);
    }
  }
  if (h.created() == 0) h.set_created(int32_t(std::time(nullptr)));
  written_header_ = h;
  tape_log(1, "Unique id set to %08lx set = %s vol = %s", static_cast<unsigned long>(h.set_id()),
           h.set_name().c_str(), h.volume_name().c_str());
  const int r = write_header_block(h);
  header_written_ = true;
  header_known_ = true;
  current_header_ = h;
  if (r != 0) return stream_failed;
  continuation_pending_ = false;
  return stream_ok;
}

int tape_stream::write(const uint8_t* data, uint32_t length, uint32_t* count) {
  if (mode_ != mode_write) {
    tape_log(1, "Write called in wrong mode (%d)", mode_);
    return stream_failed;
  }
  if (!header_written_) {
    // A set written without a header of its caller's still gets one: just the creation time.
    const uint8_t empty_record[set_record_size] = {};
    write_set_header(empty_record, sizeof empty_record);
  }
  last_result = 0;
  status_ |= status_in_call;
  tape_log(2, "Write data (%d)", int(length));
  int result = stream_ok;
  bool changed = false;
  uint32_t taken = 0;
  while ((taken < length || fill_ == limit_) && result == stream_ok) {
    const uint32_t n = std::min(length - taken, limit_ - fill_);
    std::memcpy(block_.data() + fill_, data + taken, n);
    fill_ += n;
    write_position_ += n;
    taken += n;
    if (count) *count += n;
    if (fill_ < limit_) break;
    result = flush_block();
    switch (result) {
      case stream_ok: tape_log(2, "Send block - ok"); break;
      case stream_media_changed:
        tape_log(1, "Tape overflow - new media loaded with changer");
        // The set goes on on the new medium: keep taking the caller's data, so that "done"
        // means all of it was taken.
        changed = true;
        result = stream_ok;
        break;
      case stream_needs_medium: tape_log(1, "Tape overflow - user intervention required"); break;
      default: tape_log(1, "Send block - fatal error"); break;
    }
  }
  status_ &= ~uint32_t(status_in_call | status_loading);
  if (result == stream_needs_medium) continuation_pending_ = true;
  if (result == stream_ok && changed) result = stream_media_changed;
  return result;
}

int tape_stream::end_medium_for_writing() {
  // What the ring still holds goes out on the next medium, if one comes.
  closed_media_bytes_ = int64_t(drive_.bytes_drained());
  drive_.write_filemarks(1);
  write_trailer(kind_end_media);
  drive_.write_filemarks(1);
  if (request_.slots.empty()) drive_.unload(false);
  if (load_next_medium() == load_needs_user) return stream_needs_medium;
  if (continue_write() != 0) return stream_failed;
  ++changer_loads_;
  // The continuation header goes first on the new medium.
  continuation_pending_ = true;
  if (write_set_header(nullptr, 0) != stream_ok) return stream_failed;
  return stream_media_changed;
}

int tape_stream::flush_block() {
  if (medium_refused_) return stream_failed;
  const int r = drive_.put_block(block_.data(), fill_);
  if (r == 0) {
    fill_ = 0;
    return stream_ok;
  }
  if (r != tape_end_of_medium) return stream_failed;
  // The block stays in the buffer and goes out on the next medium.
  return end_medium_for_writing();
}

int tape_stream::continue_write() {
  // A tape put into the changer while the user was asked for the next one goes on with the
  // set; none of the set's own tapes is taken again.
  if (slots_from_changer_ && !(drive_.test_unit_ready() & unit_ready)) {
    build_slots_from_changer();
    load_count_ = 0;
    if (!request_.slots.empty()) load_next_medium();
  }
  if (!wait_ready(ready_wait_seconds)) return 1;
  const int kept = entry_->block_size;
  identify();
  if (entry_->block_size != kept) entry_->block_size = kept;
  drive_.rewind(false);
  if (overwrite_check_ &&
      !overwrite_check_(header_known_ ? current_header_.set_id() : 0, (status_ & status_blank) != 0)) {
    // Not the set's to write: the medium goes back to its slot, or out of the drive, before
    // the blocks still queued could reach it, and nothing more is written.
    medium_refused_ = true;
    const int from = drive_.changer() ? drive_.source_slot() : -1;
    if (from >= 0)
      drive_.changer_unload(from, false);
    else
      drive_.unload(false);
    return 1;
  }
  write_position_ = queued_bytes();
  closed_media_bytes_ = -1;
  return 0;
}

int64_t tape_stream::data_on_media() const {
  return closed_media_bytes_ >= 0 ? closed_media_bytes_ : int64_t(drive_.bytes_drained());
}

int tape_stream::next_media() {
  if (!continuation_pending_) return 2;
  if (mode_ == mode_read) return continue_read();
  if (mode_ == mode_write) return continue_write();
  return 2;
}

int tape_stream::close_write(bool eject_medium) {
  // Closed again while the next medium is still wanted: nobody gave one, the set's rest is
  // given up.
  int result = continuation_pending_ || medium_refused_ ? 1 : 0;
  if (result == 0 && fill_ > 0 && fill_ < limit_) {
    // The last block is zero-padded to a whole data block.
    std::memset(block_.data() + fill_, 0, limit_ - fill_);
    fill_ = limit_;
  }
  if (result == 0 && fill_ > 0) {
    int r = flush_block();
    // After a media change the block held back goes out on the new medium.
    if (r == stream_media_changed) r = flush_block();
    if (r == stream_needs_medium) return needs_next_medium_to_close();
    if (r != stream_ok) result = 1;
  }
  for (int r = result == 0 ? drive_.stop_writing() : 1; result == 0 && r != 0;) {
    if (r != tape_end_of_medium) {
      result = 1;
      break;
    }
    // The medium filled while the ring drained: close it and drain the rest on the next.
    const int next = end_medium_for_writing();
    if (next == stream_needs_medium) return needs_next_medium_to_close();
    if (next != stream_media_changed) {
      result = 1;
      break;
    }
    r = drive_.stop_writing();
  }
  if (result != 0) {
    if (drive_.mode() == buffered_writing) {
      // Nothing more will be written through the ring.
      drive_.stop_writing();
    }
    tape_log(1, "Close write failed");
  } else {
    drive_.write_filemarks(1);
    write_trailer(kind_end_set);
    drive_.write_filemarks(1);
  }
  return_medium();
  mode_ = mode_none;
  tape_alert_check();
  header_written_ = false;
  header_known_ = false;
  continuation_pending_ = false;
  fill_ = 0;
  if (eject_medium) eject();
  return result;
}

int tape_stream::needs_next_medium_to_close() {
  // The set stays open for writing: once the next medium is in (next_media and the
  // continuation header), closing again writes the rest of the set onto it.
  tape_log(1, "Tape overflow at close - user intervention required");
  continuation_pending_ = true;
  return stream_needs_medium;
}

uint32_t tape_stream::first_queued_block(const uint8_t** buffer) {
  walking_ring_ = true;
  const uint32_t n = drive_.first_full_block(buffer);
  if (n) return n;
  walking_ring_ = false;
  *buffer = block_.data();
  return fill_;
}

uint32_t tape_stream::next_queued_block(const uint8_t** buffer) {
  if (!walking_ring_) return 0;
  const uint32_t n = drive_.next_full_block(buffer);
  if (n) return n;
  walking_ring_ = false;
  *buffer = block_.data();
  return fill_;
}

uint64_t tape_stream::queued_bytes() {
  uint64_t sum = 0;
  const uint8_t* b = nullptr;
  for (uint32_t n = first_queued_block(&b); n; n = next_queued_block(&b)) sum += n;
  return sum;
}

}  // namespace qr
