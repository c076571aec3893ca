#pragma once
// stream_reader: reads another byte stream through a 512-byte buffer of its own, and offers
// what it reads as a byte_source, which is what the XML reader pulls from. Writing to it does
// nothing.

#include <cstddef>

#include "foundation/byte_source.h"
#include "foundation/byte_stream.h"

namespace qr {

class stream_reader : public byte_stream, public byte_source {
 public:
  static constexpr size_t buffer_bytes = 512;

  stream_reader() : byte_stream(buffer_bytes, 1) {}

  // Reads `stream` (not owned; it must outlive its use here) from now on. result_ok.
  int attach(byte_stream* stream);

  // Both bases read alike: buffered bytes of the attached stream, 0 at its end.
  size_t read(void* buffer, size_t length) override { return byte_stream::read(buffer, length); }

 protected:
  int raw_write(const void*, size_t) override { return 0; }
  size_t raw_read(void* buffer, size_t length) override;

 private:
  byte_stream* stream_ = nullptr;
};

}  // namespace qr
