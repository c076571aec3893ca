#pragma once
// The numbers that name a thread's identity as it stands (thread_identity.h's
// identity_epoch). The engine, the catalogue, the plug-ins and the service each carry their
// own copy of the code that changes a thread's identity, and a change made through one copy
// must be seen by the others; so the numbers live here, in one shared library that every
// copy calls, never in a copy of their own.

#include <cstdint>

namespace qr::sec {

// A new number for the calling thread, which no thread had before.
[[gnu::visibility("default")]] uint64_t renew_thread_epoch();
// The calling thread's number (a new one on its first call).
[[gnu::visibility("default")]] uint64_t thread_epoch();
// Gives the calling thread back a number it had: its identity is again what it was while the
// thread had that number (the end of a service_scope).
[[gnu::visibility("default")]] void restore_thread_epoch(uint64_t earlier);

}  // namespace qr::sec
