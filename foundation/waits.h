#pragma once
// Waits of whole seconds, optionally serving the calling thread's messages meanwhile.

namespace qr {

// Sleeps n seconds without dispatching anything.
void sleep_seconds(int n);
// 10 * n rounds of pump_messages followed by a 100 ms sleep.
void wait_seconds(int n);
// Dispatches the messages waiting in the calling thread's queue; stops after taking the
// quit message.
void pump_messages();

}  // namespace qr
