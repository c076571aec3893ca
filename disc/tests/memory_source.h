#pragma once
// A data source over bytes held in memory, with switches for the failures a source can
// show: refusing to open, stopping early, and holding back its data until released.

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>

#include "disc/track.h"

namespace qr::disc::testing {

class memory_source : public CTrack {
 public:
  explicit memory_source(std::string bytes) : bytes_(std::move(bytes)) {
    block_size_ = 2048;
    length_.SetFrames(uint32_t((bytes_.size() + 2047) / 2048));
  }

  bool Open(const std::string&) override {
    ++opens;
    at_ = 0;
    delivered_ = 0;
    expected_ = double(bytes_.size());
    return !refuse_open;
  }
  size_t Read(uint8_t* buffer, size_t n, bool& stop) override {
    {
      std::unique_lock lock(gate_lock_);
      gate_.wait(lock, [&] { return released_; });
    }
    if (stop_after && at_ >= stop_after) {
      stop = true;
      return 0;
    }
    const size_t k = std::min(n, bytes_.size() - at_);
    std::memcpy(buffer, bytes_.data() + at_, k);
    at_ += k;
    delivered_ += double(k);
    return k;
  }
  bool Close() override {
    ++closes;
    return true;
  }

  // Reads wait until release() while held.
  void hold() {
    std::lock_guard lock(gate_lock_);
    released_ = false;
  }
  void release() {
    std::lock_guard lock(gate_lock_);
    released_ = true;
    gate_.notify_all();
  }

  bool refuse_open = false;
  size_t stop_after = 0;  // 0: never stop
  int opens = 0;
  int closes = 0;

 private:
  std::string bytes_;
  size_t at_ = 0;
  std::mutex gate_lock_;
  std::condition_variable gate_;
  bool released_ = true;
};

}  // namespace qr::disc::testing
