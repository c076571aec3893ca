#include "foundation/semaphore.h"

#include "platform/sync/wait.h"

namespace qr {

semaphore::semaphore(int32_t initial_count, int32_t maximum_count) {
  handle_.create("", initial_count, maximum_count);
}

void semaphore::close() { handle_.close(); }

int semaphore::wait(uint32_t milliseconds) {
  const uint32_t result = sync::wait_one(handle_, milliseconds == 0 ? 1 : milliseconds);
  return result == sync::wait_object_0 || result == sync::wait_abandoned_0 ? 0 : -1;
}

int semaphore::release(int32_t count) {
  return handle_.release(count) == sync::status::ok ? 0 : -1;
}

}  // namespace qr
