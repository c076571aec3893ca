#include "devices/channel_buffer.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "devices/connection_table.h"
#include "platform/sync/wait.h"

namespace qr {
namespace {

constexpr uint32_t lock_wait_ms = 10000;
constexpr size_t count_size = 2;

uint32_t seconds_ms(int seconds) { return uint32_t(seconds) * 1000; }

bool taken(uint32_t result) {
  return result == sync::wait_object_0 || result == sync::wait_abandoned_0;
}

}  // namespace

bool channel_buffer::open(const std::string& prefix) {
  const bool made =
      sync::succeeded(mutex_.create(prefix + ".Mtx", false)) &&
      sync::succeeded(space_freed_.create(prefix + ".Evts", sync::reset_mode::automatic, false)) &&
      sync::succeeded(data_put_.create(prefix + ".Evtr", sync::reset_mode::automatic, false)) &&
      sync::succeeded(buffer_.create(prefix + ".Buf", channel_buffer_size)) &&
      buffer_.size() >= channel_buffer_size;
  if (!made) close();
  return made;
}

void channel_buffer::close() {
  mutex_.close();
  space_freed_.close();
  data_put_.close();
  buffer_.close();
}

bool channel_buffer::lock() {
  return mutex_.valid() && taken(sync::wait_one(mutex_, lock_wait_ms));
}
void channel_buffer::unlock() { mutex_.release(); }

unsigned char* channel_buffer::bytes() const {
  return static_cast<unsigned char*>(buffer_.data()) + count_size;
}

int channel_buffer::held() const {
  uint16_t count;
  std::memcpy(&count, buffer_.data(), count_size);
  // The word is written by another process: never trust it past the buffer's end.
  return std::min<int>(count, channel_buffer_capacity);
}

void channel_buffer::set_held(int count) {
  const uint16_t value = uint16_t(count);
  std::memcpy(buffer_.data(), &value, count_size);
}

int channel_buffer::read(int wait_seconds, void* buffer, int length) {
  for (;;) {
    if (!lock()) return 0;
    const int count = held();
    const int n = std::min(count, std::max(length, 0));
    if (n > 0) {
      std::memcpy(buffer, bytes(), size_t(n));
      std::memmove(bytes(), bytes() + n, size_t(count - n));
      set_held(count - n);
      space_freed_.set();
      unlock();
      return n;
    }
    if (wait_seconds == 0 || length <= 0) {
      unlock();
      return 0;
    }
    data_put_.reset();
    unlock();
    if (sync::wait_one(data_put_, seconds_ms(wait_seconds)) != sync::wait_object_0) return 0;
  }
}

int channel_buffer::write(int wait_seconds, const void* data, int length) {
  const auto* from = static_cast<const unsigned char*>(data);
  int total = 0;
  for (;;) {
    // A lock that stays busy ends the write with what was put so far (never claims 0 after
    // bytes went in, which would make the caller send them twice).
    if (!lock()) return total;
    const int count = held();
    const int n = std::min(channel_buffer_capacity - count, length - total);
    if (n > 0) {
      std::memcpy(bytes() + count, from + total, size_t(n));
      set_held(count + n);
      total += n;
      data_put_.set();
    }
    if (total >= length || wait_seconds <= 0) {
      unlock();
      return total;
    }
    space_freed_.reset();
    unlock();
    if (sync::wait_one(space_freed_, seconds_ms(wait_seconds)) != sync::wait_object_0) {
      return total;
    }
  }
}

}  // namespace qr
