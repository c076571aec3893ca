#include "devices/tape/foreign/foreign_tape_stream.h"

#include <cstring>

#include "devices/legacy/format_detector.h"
#include "devices/legacy/legacy_codes.h"
#include "devices/scsi/regparm.h"
#include "devices/tape/tape_log.h"

namespace qr {
namespace {

constexpr uint32_t identified_bits = status_current_set | status_legacy | status_archive |
                                     status_ansi_ebcdic | status_ansi_ascii | status_blank;

}  // namespace

legacy::foreign_read_settings foreign_tape_stream::settings() const {
  legacy::foreign_read_settings s;
  s.threaded = threaded() && regparm_threading();
  s.read_length = regparm_read_length();
  const int b = const_cast<foreign_tape_stream*>(this)->drive().block_size();
  s.direct_block = b > 0 ? uint32_t(b) : 1024;
  return s;
}

void foreign_tape_stream::identify() {
  uint8_t block[set_header_size] = {};
  legacy::header_out out{block, sizeof block, 0};
  legacy::detect_settings probe;
  probe.partitions = (drive().options() & option_part) != 0;
  probe.read_length = regparm_read_length();
  const auto found = legacy::detect_format(source_, probe, out);
  format_ = found ? found->format : legacy::format_unknown;
  uint32_t status = (this->status() & ~identified_bits) | legacy::format_status(format_);
  if (found && source_.found_blank()) status |= status_blank;
  if (status & (status_current_set | status_legacy)) {
    if (out.length > 0) {
      const tape_set_header h = tape_set_header::from_block(block, out.length);
      if (h.kind_is(kind_continuation)) status |= status_continuation;
      else status &= ~uint32_t(status_continuation);
      set_current_header(h);
    } else if (found) {
      // A set of another format described in this system's terms.
      tape_set_record r;
      r.set_id = found->set_id;
      r.media_sequence = found->media_sequence;
      r.created = found->creation_time;
      r.set_name = std::string(found->set_name, strnlen(found->set_name, sizeof found->set_name));
      r.volume_name =
          std::string(found->volume_name, strnlen(found->volume_name, sizeof found->volume_name));
      const auto bytes = r.bytes();
      set_current_header(tape_set_header::make(kind_begin_set, bytes.data(), bytes.size()));
    }
  }
  set_status(status);
  take_drive_state();
}

bool foreign_tape_stream::open_foreign_read() {
  uint32_t status = this->status();
  foreign_open_ = reader_.open(format_, status, settings());
  set_status(status);
  if (!foreign_open_) tape_log(1, "Error opening tape of another format");
  return foreign_open_;
}

int foreign_tape_stream::read(uint8_t* buffer, uint32_t length, uint32_t* count, bool no_trailer) {
  if (!foreign_open_ || mode() != mode_read) return tape_stream::read(buffer, length, count, no_trailer);
  size_t n = 0;
  const int r = reader_.read(buffer, length, n);
  if (count) *count = uint32_t(n);
  return r;
}

std::unique_ptr<tape_stream> make_foreign_tape_stream() {
  return std::make_unique<foreign_tape_stream>();
}

int foreign_tape_stream::set_key(const void* key, size_t length) {
  return reader_.set_key(key, length) ? 0 : 1;
}

}  // namespace qr
