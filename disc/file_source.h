#pragma once
// CFileSource: a plain file read from start to end (the image file of a track list written in
// image file mode).

#include <cstddef>
#include <cstdint>
#include <string>

#include "disc/host_file.h"

namespace qr::disc {

class CFileSource {
 public:
  virtual ~CFileSource() = default;
  // Closes any open file, opens the path, takes its length as the bytes expected and zeroes
  // the counters; false when it cannot be opened.
  virtual bool Open(const std::string& path);
  // Clears `stop` and reads up to n bytes.
  virtual size_t Read(uint8_t* buffer, size_t n, bool& stop);
  virtual bool Close();

  double BytesDelivered() const { return delivered_; }
  double BytesExpected() const { return expected_; }

 private:
  host_file file_;
  double delivered_ = 0;
  double expected_ = 0;
};

}  // namespace qr::disc
