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

// The fixtures that read without an error and need no directory copy.
inline constexpr const char* readable_fixtures[] = {
    "dos", "dos_stream", "dir_last", "compressed", "compressed_spanning", "old_layout",
    "two_cartridges", "two_cartridges_dir_last", "two_cartridges_extended", "extended",
    "extended_marked"};

// Compares a listing run's text (one line per file: (depth)"path", then {length} per chunk
// and the preview of the first) with the fixture's manifest: "" when every file is listed
// in order with its depth, its length and the first bytes of its data, else what differs.
std::string listing_mismatch(const std::string& text, const duv_fixture& f);

}  // namespace qr::legacyset::testing
