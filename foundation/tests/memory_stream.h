#pragma once
// A byte stream over memory for tests and benchmarks: what is written collects in `written`,
// reads hand out `source` from the start. Every raw call is counted with its length.

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/byte_stream.h"

namespace qr::testing {

class memory_stream : public byte_stream {
 public:
  explicit memory_stream(size_t buffer_size = 4096, size_t ring_nodes = 1)
      : byte_stream(buffer_size, ring_nodes) {}

  // The bytes to hand out, from the start.
  void set_source(std::string bytes) {
    source = std::move(bytes);
    handed_out = 0;
  }

  std::string source;
  size_t handed_out = 0;
  std::string written;
  std::vector<size_t> write_calls;
  std::vector<size_t> read_calls;
  // The most one raw write takes (raw_write_limit); 0: a buffer.
  size_t write_limit = 0;

 protected:
  size_t raw_write_limit() const override { return write_limit ? write_limit : buffer_size(); }
  int raw_write(const void* buffer, size_t length) override {
    write_calls.push_back(length);
    written.append(static_cast<const char*>(buffer), length);
    return int(length);
  }
  size_t raw_read(void* buffer, size_t length) override {
    read_calls.push_back(length);
    const size_t n = std::min(length, source.size() - handed_out);
    std::memcpy(buffer, source.data() + handed_out, n);
    handed_out += n;
    return n;
  }
};

}  // namespace qr::testing
