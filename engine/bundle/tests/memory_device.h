#pragma once
// A device that keeps the set in memory, for the stream's tests: data writes append, data
// reads take from the front, and a test can make writes come up short or cancelled, and set
// the status list a "stat" answers with.
//
// With medium ends set the bytes lie on several media, read as a set file device reads its
// spans: a read stops at its medium's end, and only a read that finds the medium over goes on
// to the next one (counted in media_asked). With reads_in_medium set it also answers
// read_in_medium, as a set file device does, failing from the read_in_medium_fails_at'th call on
// (counting from 1; 0: never), and notes any call that came while another was still under way.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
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
  std::vector<size_t> medium_ends;  // where each medium but the last ends, in ascending order
  bool stops_at_medium_end = false;
  int media_asked = 0;
  size_t largest_read = 0;
  bool reads_in_medium = false;
  int read_in_medium_fails_at = 0;
  std::atomic<int> in_medium_reads{0};
  std::atomic<bool> calls_overlapped{false};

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
    const call_guard guard(*this);
    largest_read = std::max(largest_read, size_t(length));
    if (medium_over() && read_at < bytes.size()) {
      ++media_asked;
      medium_start = read_at;
    }
    done = int(take(buffer, size_t(length)));
  }
  void close(const unistr&, int, unistr, const dev::prompt_sink&) override {}
  int end_of_tape() override { return 0; }
  int64_t data_offset() override { return int64_t(bytes.size()); }
  bool reads_stop_at_medium_end() const override { return stops_at_medium_end; }
  int read_in_medium(void* buffer, int length) override {
    if (!reads_in_medium) return -1;
    const call_guard guard(*this);
    if (++in_medium_reads == read_in_medium_fails_at) failing = true;
    if (failing) return -1;
    if (medium_over()) return 0;
    const size_t n = take(buffer, size_t(length));
    // Long enough for a call of another thread to meet this one if the reader allowed it.
    std::this_thread::sleep_for(std::chrono::microseconds(200));
    return int(n);
  }

 private:
  struct call_guard {
    explicit call_guard(memory_device& d) : device(d) {
      if (device.calls_under_way++ != 0) device.calls_overlapped = true;
    }
    ~call_guard() { --device.calls_under_way; }
    memory_device& device;
  };

  // read_at is at the end of a medium no read has gone on from.
  bool medium_over() const {
    const auto ends = std::upper_bound(medium_ends.begin(), medium_ends.end(), read_at);
    return ends != medium_ends.begin() && ends[-1] == read_at && read_at > medium_start;
  }
  // Up to `length` bytes of the medium read_at is in, from read_at on.
  size_t take(void* buffer, size_t length) {
    const auto ends = std::upper_bound(medium_ends.begin(), medium_ends.end(), read_at);
    const size_t medium_end = std::min(ends == medium_ends.end() ? bytes.size() : *ends, bytes.size());
    const size_t n = std::min(length, medium_end - read_at);
    std::memcpy(buffer, bytes.data() + read_at, n);
    read_at += n;
    return n;
  }

  size_t medium_start = 0;
  bool failing = false;
  std::atomic<int> calls_under_way{0};
};

}  // namespace qr::bundle::testing
