#pragma once
// flow: the library's byte channel. It picks the kind of tube from the channel name
// (tube_for_name), opens it, passes reads, writes and control texts through, and counts the
// bytes moved. A flow belongs to one thread at a time.

#include <cstdint>
#include <memory>

#include "foundation/tube.h"

namespace qr {

class flow {
 public:
  flow();
  virtual ~flow();  // deletes the tube without closing it first
  flow(const flow&) = delete;
  flow& operator=(const flow&) = delete;

  // Makes the tube the name asks for and opens it with the name (a leading ';' removed) and
  // the mode; resets both counters. 0, or -1 when no tube kind fits or the tube's open failed.
  virtual int open(const char* name, const char* mode);
  // The tube's read; -1 without a tube (the I/O error text then reads "flow::read()").
  virtual int read(void* buffer, int size);
  // The tube's write of `length` bytes (-1: up to the data's NUL); -1 without a tube (the I/O
  // error text then reads "flow::write()").
  virtual int write(const void* data, int length);
  // The tube's close; -1 without a tube.
  virtual int close();
  // "@+" first resets both counters; then the tube's control (0 without a tube).
  virtual int control(char* text, int length);

  bool is_open() const { return open_; }
  int64_t bytes_read() const { return bytes_read_; }
  int64_t bytes_written() const { return bytes_written_; }

 private:
  std::unique_ptr<tube> tube_;
  int64_t bytes_read_ = 0;
  int64_t bytes_written_ = 0;
  bool open_ = false;
};

}  // namespace qr
