#pragma once
// Marks what QrBurn exports. The library is built with hidden symbols, so that the engine,
// the service and the desktop program reach nothing but the disc class.

#define QR_BURN_API __attribute__((visibility("default")))
