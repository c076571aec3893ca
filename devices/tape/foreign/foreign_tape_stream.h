#pragma once
// The tape stream that also reads tapes of other formats: the older product's tagged sets
// (plain, compressed or enciphered) and tar and cpio archives, delivered as one item
// stream. Identifying a medium runs the format detector; a set of another format is read
// through the foreign tape reader, a set of this system's own as by the plain stream.

#include "devices/legacy/foreign_tape_reader.h"
#include "devices/legacy/legacy_codes.h"
#include "devices/tape/foreign/stream_block_source.h"
#include "devices/tape/tape_stream.h"

namespace qr {

class foreign_tape_stream : public tape_stream {
 public:
  foreign_tape_stream() : source_(*this), reader_(source_) {}

  void identify() override;
  bool open_foreign_read() override;
  int read(uint8_t* buffer, uint32_t length, uint32_t* count, bool no_trailer) override;
  // Checks a key against an enciphered set: 0 accepted, 1 refused.
  int set_key(const void* key, size_t length) override;

  int32_t format() const { return format_; }

 private:
  legacy::foreign_read_settings settings() const;

  stream_block_source source_;
  legacy::foreign_tape_reader reader_;
  int32_t format_ = legacy::format_unknown;
  bool foreign_open_ = false;
};

// For set_tape_stream_maker: the openers of the tape API then read other formats too.
std::unique_ptr<tape_stream> make_foreign_tape_stream();

}  // namespace qr
