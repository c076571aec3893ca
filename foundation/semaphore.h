#pragma once
// semaphore: the library's counting semaphore, used as a lock (count 1 of 1) by the XML
// reader, the tubes, the device-server finder and the debug channel.

#include <cstdint>

#include "platform/sync/semaphore.h"

namespace qr {

class semaphore {
 public:
  // An unnamed semaphore; when it cannot be made, every wait and release fails.
  semaphore(int32_t initial_count, int32_t maximum_count);
  ~semaphore() { close(); }
  semaphore(const semaphore&) = delete;
  semaphore& operator=(const semaphore&) = delete;

  // Lets go of the semaphore; later calls (and the destructor) find nothing to close.
  void close();
  // Waits up to `milliseconds` (sync::infinite: for ever; 0 counts as 1 ms). 0 when it was
  // signalled (or abandoned), -1 on time-out or failure.
  int wait(uint32_t milliseconds);
  // Releases `count` units; 0, or -1 when the release fails (closed, past the maximum).
  int release(int32_t count);

 private:
  sync::semaphore handle_;
};

}  // namespace qr
