#pragma once
// disk_compare: compares data, in stretches as they come, with a file open for reading, which
// it reads in large pieces: a compare in the data's own stretches would ask the kernel for
// every 32 KB of the file, and a verify of large files would spend its time in those calls.
// The pieces are read into a buffer the thread keeps from one file to the next. A read that
// fails counts as the end of the file, as a failed compare always has.

#include <cstddef>
#include <cstdint>

namespace qr::engine {

class disk_compare {
 public:
  static constexpr size_t piece = size_t(256) << 10;

  // `fd` (not owned) is read from where it stands; -1 is a file that is not there, which
  // equals no data and has its end at once.
  explicit disk_compare(int fd);
  disk_compare(const disk_compare&) = delete;
  disk_compare& operator=(const disk_compare&) = delete;

  // Whether the next `length` bytes of the file equal `data`; once false, false for good.
  bool same(const uint8_t* data, size_t length);
  // Whether the file has no byte beyond those compared.
  bool at_end();

 private:
  // Refills the buffer once it has been compared: false when the file has nothing more.
  bool refill();

  const int fd_;
  uint8_t* const buffer_;
  size_t at_ = 0;
  size_t held_ = 0;
  bool ended_ = false;
  bool differs_ = false;
};

}  // namespace qr::engine
