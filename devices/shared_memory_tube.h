#pragma once
// shared_memory_tube: a tube over a channel of the shared-memory connection manager, for
// channel names "channel.own.peer" (a flow's ";name" without its ';').
// Mode letters: 'r'/'R' read, 'w'/'W' write, a decimal digit (the last counts) the seconds to
// wait for the partner; without a digit the open waits 30000 seconds.

#include "foundation/tube.h"

namespace qr {

class shared_memory_tube : public tube {
 public:
  // io_wait_seconds: how long a read waits for data and a write for room.
  explicit shared_memory_tube(int io_wait_seconds = 60) : io_wait_seconds_(io_wait_seconds) {}
  ~shared_memory_tube() override;  // leaves the channel when still open

  // 0, or -1 when already open or no partner came.
  int open(const char* name, const char* mode) override;
  // Bytes read (0 when none came in time); -1 when closed.
  int read(void* buffer, int length) override;
  // Bytes written (short when the partner did not read in time); -1 when closed.
  int write(const void* data, int length) override;
  int close() override;

 private:
  int handle_ = -1;
  int io_wait_seconds_;
};

}  // namespace qr
