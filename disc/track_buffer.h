#pragma once
// CTrackBuffer: a ring between the disc's data and the drive. Its own fill thread pulls the
// source (Open, Read in units, Close) into the ring; the writer takes bytes out with Get in
// the sizes it sends to the drive. The first bytes come out only once the ring holds more
// than the threshold (capacity x percent / 100) or the source has ended, so the drive starts
// from a full buffer.
//
// Two threads: the fill thread, and one reader thread that calls Get, Stop and HasError. Both
// sides sleep on a condition while they wait (never spin): the reader until enough data or the
// end is there, the filler until the ring has room for its next unit or a stop is asked.

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <thread>

#include "disc/byte_buffer.h"
#include "disc/data_source.h"

namespace qr::disc {

class CTrackBuffer {
 public:
  // What the writer uses: a 4 MiB ring filled in 8 KiB units, served from 80 percent.
  static constexpr size_t writer_capacity = 0x400000;
  static constexpr size_t writer_unit = 8192;
  static constexpr int writer_percent = 80;

  CTrackBuffer() = default;
  ~CTrackBuffer();
  CTrackBuffer(const CTrackBuffer&) = delete;
  CTrackBuffer& operator=(const CTrackBuffer&) = delete;

  // Stores the source and sizes, resets, allocates the ring and the unit buffer. False
  // without a source, for a unit of 0 or above the capacity, a percent outside 0..100, or
  // when memory is short. Must not be called while the fill thread runs.
  bool Init(CDataSource* source, size_t capacity, size_t unit, int percent);
  // Resets and starts the fill thread; false when it could not start or one already runs.
  bool Start();
  // Up to n bytes for the writer; waits until they are there. 0 once the source has ended
  // and everything was taken (or the fill thread failed: see HasError).
  size_t Get(uint8_t* buffer, size_t n);
  // Asks the fill thread to end and waits for it.
  void Stop();
  // The source could not be opened, or a read of it set its stop flag.
  bool HasError() const;
  // The source could not be opened (it gave no data at all).
  bool OpenFailed() const;
  size_t Threshold() const { return threshold_; }

 private:
  void reset();
  void fill();
  void put(const uint8_t* data, size_t n);
  // Under the lock: whether the reader may take `n` bytes now.
  bool data_available(size_t n) const;

  CDataSource* source_ = nullptr;
  size_t capacity_ = 0;
  size_t unit_ = 0;
  size_t threshold_ = 0;
  byte_buffer ring_;
  byte_buffer unit_buffer_;

  mutable std::mutex lock_;
  std::condition_variable data_changed_;   // the filler added data or ended
  std::condition_variable space_changed_;  // the reader took data or a stop was asked
  uint64_t written_ = 0;
  uint64_t read_ = 0;
  size_t write_pos_ = 0;
  size_t read_pos_ = 0;
  bool ready_ = false;
  bool error_ = false;
  bool open_failed_ = false;
  bool ended_ = false;
  bool stop_ = false;
  std::thread thread_;
};

}  // namespace qr::disc
