#include "devices/shared_memory_tube.h"

#include <cstring>

#include "devices/connection_manager.h"

namespace qr {
namespace {
constexpr int default_connect_wait_seconds = 30000;
}

shared_memory_tube::~shared_memory_tube() { close(); }

int shared_memory_tube::open(const char* name, const char* mode) {
  if (handle_ != -1 || !name) return -1;
  mode_flags_ = 0;
  int connect_wait = default_connect_wait_seconds;
  for (const char* m = mode ? mode : ""; *m; ++m) {
    if (*m == 'r' || *m == 'R') mode_flags_ |= tubeio_read;
    if (*m == 'w' || *m == 'W') mode_flags_ |= tubeio_write;
    if (*m >= '0' && *m <= '9') connect_wait = *m - '0';
  }
  handle_ = connection_connect(name, connect_wait);
  return handle_ == -1 ? -1 : 0;
}

int shared_memory_tube::read(void* buffer, int length) {
  if (handle_ == -1) return -1;
  return channel_read(handle_, io_wait_seconds_, buffer, length);
}

int shared_memory_tube::write(const void* data, int length) {
  if (handle_ == -1) return -1;
  if (length == -1) length = data ? int(std::strlen(static_cast<const char*>(data))) : 0;
  return channel_write(handle_, io_wait_seconds_, data, length);
}

int shared_memory_tube::close() {
  if (handle_ != -1) connection_disconnect(handle_);
  mode_flags_ = 0;
  handle_ = -1;
  return 0;
}

}  // namespace qr
