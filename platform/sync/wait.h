#pragma once
// Waiting on kernel objects, with Windows's results and time-outs.
//
// A wait that succeeds also takes what it waited for: an auto-reset event is reset, a
// semaphore's count falls by one, a mutex becomes owned by the calling thread (recursively).
// A mutex whose owning thread ended without releasing it is handed to the next waiter with
// the "abandoned" result; the waiter owns it then like any other.

#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/sync/waitable.h"

namespace qr::sync {

inline constexpr uint32_t infinite = 0xFFFFFFFF;     // a time-out that never passes
inline constexpr uint32_t wait_object_0 = 0;         // + i: object i was signalled
inline constexpr uint32_t wait_abandoned_0 = 0x80;   // + i: mutex i was abandoned
inline constexpr uint32_t wait_timeout = 0x102;      // nothing within the time-out
inline constexpr uint32_t wait_failed = 0xFFFFFFFF;  // an empty handle or a bad list
inline constexpr size_t maximum_wait_objects = 64;

// Waits up to `milliseconds` (infinite allowed; 0 only tests) for one object.
uint32_t wait_one(waitable& object, uint32_t milliseconds);

// Waits until any of the objects is signalled and takes the first such (lowest index);
// wait_object_0 + i, wait_abandoned_0 + i, wait_timeout or wait_failed (also for an empty list
// or more than maximum_wait_objects).
uint32_t wait_any(std::span<waitable* const> objects, uint32_t milliseconds);

}  // namespace qr::sync
