#pragma once
// wstring_stream: a byte stream that hands out a text, one byte per character (the low byte
// of each UTF-16 unit), so that a string of 8-bit characters can be read like a file. Writing
// to it does nothing.

#include <cstddef>

#include "foundation/byte_stream.h"
#include "foundation/unistr.h"

namespace qr {

class wstring_stream : public byte_stream {
 public:
  static constexpr size_t buffer_bytes = 1024;

  wstring_stream() : byte_stream(buffer_bytes, 1) {}

  // Replaces the text and starts handing it out from its beginning. result_ok.
  int set_text(const unistr& text);

 protected:
  int raw_write(const void*, size_t) override { return 0; }
  size_t raw_read(void* buffer, size_t length) override;

 private:
  unistr text_;
  size_t handed_out_ = 0;
};

}  // namespace qr
