#include "devices/tape/foreign/stream_block_source.h"

#include "devices/legacy/legacy_codes.h"
#include "devices/tape/tape_log.h"

namespace qr {

bool stream_block_source::rewind() {
  at_start_ = true;
  return stream_.drive().rewind(false) == tape_done;
}

bool stream_block_source::select_first_partition() {
  scsi_drive& d = stream_.drive();
  return !(d.options() & option_part) || d.select_partition(0) == 0;
}

bool stream_block_source::space_blocks(int32_t count) {
  int32_t spaced = 0;
  return stream_.drive().space_blocks(count, &spaced) == tape_done && spaced == count;
}

bool stream_block_source::space_filemarks(int32_t count) {
  int32_t spaced = 0;
  return stream_.drive().space_filemarks(count, &spaced) == tape_done && spaced == count;
}

int stream_block_source::read_direct(uint8_t* buffer, uint32_t room, uint32_t& length) {
  length = 0;
  const int r = stream_.drive().read_blocks(buffer, room, &length);
  if (at_start_) blank_ = r == tape_blank && length == 0;
  at_start_ = false;
  if (r == tape_done) return legacy::block_ok;
  if (r == tape_end_of_medium) return legacy::block_filemark;
  return legacy::block_failed;
}

bool stream_block_source::start_buffered(uint32_t block_size, bool threaded) {
  return stream_.drive().start_reading(block_size, threaded) == 0;
}

int stream_block_source::next_buffered(uint8_t* buffer, uint32_t room, uint32_t& length) {
  length = 0;
  const int r = stream_.drive().take_block(buffer, room, &length);
  if (r == 0) {
    length = std::min(length, room);
    return legacy::block_ok;
  }
  if (r == tape_end_of_medium) return legacy::block_filemark;
  if (r == buffered_refused) return legacy::block_failed;
  return legacy::block_error;
}

void stream_block_source::stop_buffered() { stream_.drive().stop_reading(); }

int stream_block_source::change_medium() {
  if (stream_.request().slots.empty()) stream_.eject();
  return stream_.load_next_medium() == load_from_changer ? legacy::medium_loaded : 0;
}

void stream_block_source::log(int level, const char* text) { tape_log(level, "%s", text); }

}  // namespace qr
