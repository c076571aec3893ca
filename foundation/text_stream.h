#pragma once
// text_stream: reads another byte stream as text, one UTF-16 unit at a time. The settings
// store uses it to look at the first line of a file.
//
// The first two bytes decide: FF FE or FE FF mark UTF-16 text, which is passed on unit by
// unit in the mark's byte order (the mark itself is not text); anything else is decoded as
// UTF-8, each lead byte taking its continuation bytes (their low six bits) and the result
// kept to 16 bits, and any other byte giving the unit of its own value. The units come out of
// read() as bytes in the machine's order.

#include <cstddef>
#include <string>

#include "foundation/byte_stream.h"

namespace qr {

class text_stream : public byte_stream {
 public:
  static constexpr size_t buffer_bytes = 4096;

  // Reads `inner` (not owned; it must outlive this stream).
  explicit text_stream(byte_stream* inner) : byte_stream(buffer_bytes, 1), inner_(inner) {}

  // Reads units into `buffer` (room for count + 1 units) until `count` units are read, a
  // carriage return or line feed is met (not stored) or the input ends. Returns the
  // terminated buffer, or null when the input ended before any unit was read.
  char16_t* read_line(char16_t* buffer, size_t count);

 protected:
  int raw_write(const void*, size_t) override { return 0; }
  size_t raw_read(void* buffer, size_t length) override;

 private:
  enum class encoding { unknown, utf8, utf16_le, utf16_be };

  // The next unit of the inner stream; false at its end.
  bool next_unit(char16_t& unit);
  bool next_byte(int& byte);

  byte_stream* inner_;
  encoding encoding_ = encoding::unknown;
  std::string held_;     // bytes of the first two that turned out to be text
  std::string pending_;  // bytes of units decoded but not yet handed out
};

}  // namespace qr
