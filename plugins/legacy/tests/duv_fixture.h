#pragma once
// Legacy sets for the tests, written by the independent Python writer into a fresh folder,
// with the manifest that says what the reader must find in them.

#include <cstdint>
#include <string>
#include <vector>

namespace qr::legacyset::testing {

struct manifest_file {
  std::string path;
  std::vector<uint8_t> data;
};

struct duv_fixture {
  std::string folder;
  std::string set_path;  // the name the plug-in is given: <folder>/SET.DUV
  int error = 0;
  std::vector<manifest_file> files;
};

// Writes the fixture; fails the calling test when the writer fails.
duv_fixture make_fixture(const std::string& name);
std::string read_text(const std::string& path);

}  // namespace qr::legacyset::testing
