#pragma once
// One direction of a shared-memory channel: its mutex, its two events and its buffer (see
// connection_table.h for the names and the layout). Reads and writes wait in whole seconds.

#include <string>

#include "platform/sync/event.h"
#include "platform/sync/file_mapping.h"
#include "platform/sync/mutex.h"

namespace qr {

class channel_buffer {
 public:
  // Creates or opens the four objects of `prefix`; false (with nothing held) on failure.
  bool open(const std::string& prefix);
  void close();

  // Takes up to `length` bytes. When none are held, waits up to wait_seconds for the writer
  // (0: not at all). The count taken; 0 when nothing came or the buffer's lock stayed busy.
  int read(int wait_seconds, void* buffer, int length);
  // Puts the bytes, waiting up to wait_seconds each time the buffer is full (0 or less: puts
  // what fits). The count put, which is short of `length` when the reader did not make room.
  int write(int wait_seconds, const void* data, int length);

 private:
  bool lock();
  void unlock();
  // The count held, never more than the buffer can hold whatever the shared word says.
  int held() const;
  void set_held(int count);
  unsigned char* bytes() const;

  sync::mutex mutex_;
  sync::event space_freed_;  // "Evts"
  sync::event data_put_;     // "Evtr"
  sync::file_mapping buffer_;
};

}  // namespace qr
