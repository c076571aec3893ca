#pragma once
// The built-in table of drives known by vendor and model, and the drivers that can make a
// writer object for a row.

#include <cstdint>

namespace qr::disc {

struct BurnerSelectRow {
  const char* driver;  // null ends the table
  const char* vendor;  // compared exactly with the drive's vendor
  const char* model;   // looked for inside the drive's product
  uint32_t options;    // handed to the driver's factory, which ignores them
  uint32_t reserved;
};

// 184 rows and the end row.
extern const BurnerSelectRow BurnerSelectTable[];

}  // namespace qr::disc
