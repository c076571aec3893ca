#pragma once
// legacy_record_framer: turns the payload of a legacy set (item records, each followed by its
// data) into the item stream that readers receive: every record in its 384-byte long form,
// then the item's data unchanged. Input and output may come in any pieces; the framer keeps
// its place between calls.
//
// A record is recognised by its tag and a zero byte 95; anything else is passed over one byte
// at a time until a record is found again.

#include <cstddef>
#include <cstdint>

#include "devices/legacy/legacy_format.h"

namespace qr::legacy {

class legacy_record_framer {
 public:
  void reset();
  // Moves payload bytes from `in` to `out` through the framing; both are advanced and their
  // counts reduced. False on a record that cannot be framed (a negative data length).
  bool frame(const uint8_t*& in, size_t& in_left, uint8_t*& out, size_t& out_left);

 private:
  enum phase : uint8_t { header, long_rest, record_out, skip, data };

  // Collects payload bytes into the record up to `wanted`; true when it holds them.
  bool collect(size_t wanted, const uint8_t*& in, size_t& in_left);
  // Checks the first 128 bytes: false after dropping the first byte.
  bool valid_header();
  void to_long_form();
  bool record_ready();

  phase phase_ = header;
  uint8_t record_[record::long_size] = {};
  size_t held_ = 0;  // bytes collected or, while delivering, delivered
  uint32_t skip_ = 0;
  uint32_t data_left_ = 0;
};

}  // namespace qr::legacy
