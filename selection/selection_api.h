#pragma once
// Marks the functions that QrSelection exports. The library is built with hidden symbols, so
// that nothing but these functions is reachable from the desktop program that loads it.

#define QR_SELECTION_API __attribute__((visibility("default")))
