#pragma once
// Test helper: a tube that records what a flow does with it, registered as both tube kinds.

#include <cstring>
#include <string>

#include "foundation/tube.h"

namespace qr::test {

struct fake_tube_log {
  std::string kind;  // "shm" or "socket" of the last tube made
  std::string opened_name, opened_mode;
  std::string written;
  std::string control_seen;
  bool closed = false;
  int open_result = 0;
  int control_result = 0;
  std::string to_read;
};

inline fake_tube_log& fake_log() {
  static fake_tube_log log;
  return log;
}

class fake_tube : public tube {
 public:
  explicit fake_tube(const char* kind) { fake_log().kind = kind; }
  int open(const char* name, const char* mode) override {
    fake_log().opened_name = name;
    fake_log().opened_mode = mode;
    open_ = fake_log().open_result == 0;
    return fake_log().open_result;
  }
  int read(void* buffer, int length) override {
    if (!open_) return -1;
    std::string& data = fake_log().to_read;
    const int n = std::min(length, int(data.size()));
    std::memcpy(buffer, data.data(), size_t(n));
    data.erase(0, size_t(n));
    return n;
  }
  int write(const void* data, int length) override {
    if (!open_) return -1;
    fake_log().written.append(static_cast<const char*>(data), size_t(length));
    return length;
  }
  int close() override {
    fake_log().closed = true;
    open_ = false;
    return 0;
  }
  int control(char* text, int) override {
    fake_log().control_seen = text;
    return fake_log().control_result;
  }

 private:
  bool open_ = false;
};

// Registers the fake as both kinds and clears the log.
inline void use_fake_tubes() {
  fake_log() = {};
  set_tube_kinds({[]() -> std::unique_ptr<tube> { return std::make_unique<fake_tube>("shm"); },
                  []() -> std::unique_ptr<tube> { return std::make_unique<fake_tube>("socket"); }});
}

}  // namespace qr::test
