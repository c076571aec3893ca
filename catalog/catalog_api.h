#pragma once
// Marks the functions that QrCatalog exports. The library is built with hidden symbols, so
// that nothing but these functions is reachable from the engine, the desktop program and the
// other libraries that load it.

#define QR_CATALOG_API __attribute__((visibility("default")))
