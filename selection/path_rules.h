#pragma once
// Paths as the selection trees hold them: Windows paths in UTF-8 as the desktop program
// builds them (C: for a drive root, C:\dir\file below it, \\server\share\dir on a network),
// or a special item's bare name ("System State"). Letter case is folded for a-z only, the
// folding of the path hash, so that rows of equal hash are the only candidates of a lookup.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qr::selection {

// A caller's text; null is empty.
inline std::string_view text_of(const char* text) {
  return text ? std::string_view(text) : std::string_view();
}

// The catalogue's path hash of the path with a-z raised.
uint32_t path_hash(std::string_view path);
bool equal_ignoring_case(std::string_view a, std::string_view b);
// a begins with b, ignoring case.
bool starts_ignoring_case(std::string_view a, std::string_view b);
// The path cut before its last backslash; empty when it has none.
std::string_view parent_of(std::string_view path);
// The text after the last backslash; the whole path when it has none.
std::string_view leaf_of(std::string_view path);
bool is_network(std::string_view path);
// The prefixes of a drive path that end before a backslash, shortest first (C:, C:\dir for
// C:\dir\sub).
std::vector<std::string_view> prefixes_of(std::string_view path);

}  // namespace qr::selection
