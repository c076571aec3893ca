#include "foundation/stream_reader.h"

#include "foundation/results.h"

namespace qr {

int stream_reader::attach(byte_stream* stream) {
  stream_ = stream;
  reset();
  return result_ok;
}

size_t stream_reader::raw_read(void* buffer, size_t length) {
  return stream_ ? stream_->read(buffer, length) : 0;
}

}  // namespace qr
