#pragma once
// Hands the device layer's tube kinds (shared memory, TCP socket) to the flow of the
// foundation library. The engine calls it once at start-up, before any flow opens.

namespace qr {

void register_device_tubes();

}  // namespace qr
