#pragma once
// What the fuzz targets share: the entry point each defines, and a drive C: for readers that
// take a file by its path.

#include <cstddef>
#include <cstdint>
#include <string>

// Reads one input; each target defines it. Returns 0, as libFuzzer expects.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace qr::fuzz {

// Writes the input as the file `name` ("a.xml", "folder/a.xml") on drive C: (a temporary
// folder made on first use and removed when the process ends) and returns its path as the
// readers name it, "C:\folder\a.xml".
std::string put_input(const std::string& name, const uint8_t* data, size_t size);

}  // namespace qr::fuzz
