#pragma once
// file_stream: a byte stream over a file (file_handle.h), one buffer of a size chosen at
// construction.

#include <cstddef>
#include <memory>

#include "foundation/byte_stream.h"
#include "foundation/file_handle.h"
#include "foundation/unistr.h"

namespace qr {

class file_stream : public byte_stream {
 public:
  explicit file_stream(size_t buffer_size);
  ~file_stream() override;

  // Drops any earlier file (its unflushed data is not written) and opens the path with the
  // mode letters of file_handle::open: result_ok, or result_failed with no file.
  int open(const unistr& path, const char* mode);
  // Closes the file and drops the buffers without writing them: flush first to keep them.
  int close();

  // The open file, or null.
  file_handle* file() { return file_.get(); }

 protected:
  // The file's write result (-1 on failure); 0 without a file.
  int raw_write(const void* buffer, size_t length) override;
  // The bytes read; 0 without a file or on failure.
  size_t raw_read(void* buffer, size_t length) override;

 private:
  std::unique_ptr<file_handle> file_;
};

}  // namespace qr
