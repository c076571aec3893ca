#include "foundation/file_stream.h"

#include "foundation/results.h"

namespace qr {

file_stream::file_stream(size_t buffer_size) : byte_stream(buffer_size, 1) {}

file_stream::~file_stream() = default;

int file_stream::open(const unistr& path, const char* mode) {
  close();
  auto file = std::make_unique<file_handle>();
  if (file->open(path, mode) != result_ok) return result_failed;
  file_ = std::move(file);
  return result_ok;
}

int file_stream::close() {
  file_.reset();
  reset();
  return result_ok;
}

int file_stream::raw_write(const void* buffer, size_t length) {
  if (!file_) return 0;
  return file_->write(buffer, 1, length) < 0 ? result_failed : int(length);
}

size_t file_stream::raw_read(void* buffer, size_t length) {
  if (!file_) return 0;
  const int64_t n = file_->read(buffer, 1, length);
  return n > 0 ? size_t(n) : 0;
}

}  // namespace qr
