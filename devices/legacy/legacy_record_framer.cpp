/*
 * Turns payload bytes into the item stream with a state machine that keeps its place between
 * calls. A record is collected and checked, brought to the long form, delivered, and followed by
 * its skipped bytes and its data; then the next header is sought. record_ and held_ serve both
 * collecting and delivering, so held_ goes back to 0 at each change of role.
 */
#include "devices/legacy/legacy_record_framer.h"

#include <algorithm>
#include <cstring>

#include "platform/xbase/byte_order.h"

namespace qr::legacy {

using xbase::load_le32;

void legacy_record_framer::reset() {
  phase_ = header;
  held_ = 0;
  skip_ = data_left_ = 0;
}

// `wanted` is a total, not an addition: going from 128 held bytes to 384 takes 256 more.
bool legacy_record_framer::collect(size_t wanted, const uint8_t*& in, size_t& in_left) {
  const size_t n = std::min(wanted - held_, in_left);
  std::memcpy(record_ + held_, in, n);
  held_ += n;
  in += n;
  in_left -= n;
  return held_ == wanted;
}

bool legacy_record_framer::valid_header() {
  if (has_tag(record_ + record::tag) && record_[record::must_be_zero] == 0) return true;
  // Keeps the last 127 bytes, so the next collect() adds one byte and the check slides along the
  // payload until a record fits.
  std::memmove(record_, record_ + 1, record::short_size - 1);
  held_ = record::short_size - 1;
  return false;
}

void legacy_record_framer::to_long_form() {
  // The short name starts at byte 14, where the long form has its marker, so it is saved before
  // that area is cleared. The clearing covers bytes 14 to 95 and stops before the skip count at
  // 96, which record_ready() still needs.
  char name[record::short_size - record::short_name] = {};
  std::memcpy(name, record_ + record::short_name, sizeof name - 1);  // stays terminated
  std::memset(record_ + record::short_name, 0, record::reserved + 2 - record::short_name);
  record_[record::form] = record::long_form;
  std::memset(record_ + record::name, 0, record::name_size);
  std::memcpy(record_ + record::name, name, std::strlen(name));
}

bool legacy_record_framer::record_ready() {
  record_[record::long_size - 1] = 0;  // the name stays terminated within its field
  skip_ = load_le32(record_ + record::skip_count);
  // The skip count matters only on tape, so it is cleared in the record that readers receive.
  std::memset(record_ + record::skip_count, 0, 4);
  const auto length = static_cast<int32_t>(load_le32(record_ + record::data_length));
  if (length < 0) return false;
  data_left_ = static_cast<uint32_t>(length);
  held_ = 0;
  phase_ = record_out;
  return true;
}

// Returns true when input or output runs out. A short record with skip count 128 and 1000 data
// bytes takes 128 + 128 + 1000 bytes in and gives 384 + 1000 out.
bool legacy_record_framer::frame(const uint8_t*& in, size_t& in_left, uint8_t*& out,
                                 size_t& out_left) {
  for (;;) {
    switch (phase_) {
      case header:
        if (!collect(record::short_size, in, in_left)) return true;
        if (!valid_header()) break;
        if (record_[record::form] == record::long_form) {
          phase_ = long_rest;
          break;
        }
        to_long_form();
        if (!record_ready()) return false;
        break;
      case long_rest:
        if (!collect(record::long_size, in, in_left)) return true;
        if (!record_ready()) return false;
        break;
      case record_out: {
        const size_t n = std::min(record::long_size - held_, out_left);
        std::memcpy(out, record_ + held_, n);
        held_ += n;
        out += n;
        out_left -= n;
        if (held_ < record::long_size) return true;
        held_ = 0;
        phase_ = skip;
        break;
      }
      case skip: {
        const size_t n = std::min<size_t>(skip_, in_left);
        skip_ -= static_cast<uint32_t>(n);
        in += n;
        in_left -= n;
        if (skip_) return true;
        // An item without data leads straight to the next header.
        phase_ = data_left_ ? data : header;
        break;
      }
      case data: {
        const size_t n = std::min({size_t(data_left_), in_left, out_left});
        std::memcpy(out, in, n);
        in += n;
        in_left -= n;
        out += n;
        out_left -= n;
        data_left_ -= static_cast<uint32_t>(n);
        if (data_left_) return true;
        phase_ = header;
        break;
      }
    }
  }
}

}  // namespace qr::legacy
