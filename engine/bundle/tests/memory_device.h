#pragma once
// A device that keeps the set in memory, for the stream's tests: data writes append, data
// reads take from the front, and a test can make writes come up short or cancelled, and set
// the status list a "stat" answers with.

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "devices/backup_device.h"
#include "devices/device_codes.h"

namespace qr::bundle::testing {

class memory_device : public dev::backup_device {
 public:
  std::vector<uint8_t> bytes;
  size_t read_at = 0;
  // Data bytes accepted before writes come up short; -1: no limit.
  long long room = -1;
  bool cancel_writes = false;
  std::string status_text = "<?xml version=\"1.0\"?>\n<list>\n<k n=\"opened\">disk://</k>\n</list>\n";
  std::string last_open_text;

  int connect(const unistr&) override { return 0; }
  void open(const unistr& text, int, unistr, const dev::prompt_sink&) override {
    last_open_text = text.str();
  }
  void write(int type, const void* data, int length, int& done) override {
    if (type != dev::type_data) return;
    if (cancel_writes) {
      done = dev::done_cancelled;
      return;
    }
    size_t n = size_t(length);
    if (room >= 0) n = std::min(n, size_t(room - std::min<long long>(room, bytes.size())));
    const uint8_t* p = static_cast<const uint8_t*>(data);
    bytes.insert(bytes.end(), p, p + n);
    done = int(n);
  }
  void read(int type, void* buffer, int length, int& done) override {
    if (type == dev::type_control) {
      const size_t n = std::min(status_text.size() + 1, size_t(length));
      std::memcpy(buffer, status_text.c_str(), n);
      done = int(n);
      return;
    }
    const size_t n = std::min(size_t(length), bytes.size() - read_at);
    std::memcpy(buffer, bytes.data() + read_at, n);
    read_at += n;
    done = int(n);
  }
  void close(const unistr&, int, unistr, const dev::prompt_sink&) override {}
  int end_of_tape() override { return 0; }
  int64_t data_offset() override { return int64_t(bytes.size()); }
};

}  // namespace qr::bundle::testing
