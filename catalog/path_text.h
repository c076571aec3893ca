#pragma once
// Recorded paths as the catalogue compares and hashes them. Paths are the engine's Windows
// paths in UTF-8 bytes, separated by backslashes. Letter case is folded for the letters a to z
// only, the same folding the path hash uses, so that equal hashes are the only candidates.

#include <cstdint>
#include <string>
#include <string_view>

namespace qr::catalog {

// The hash of the path with a-z raised to A-Z (PathHash of qrcatalog.h).
uint32_t path_hash(std::string_view path);
// The hash of a path that begins with one whose hash is `head` and goes on with `rest`:
// path_hash(a + b) is path_hash_after(path_hash(a), b). A file's hash so costs its name's
// bytes once its folder's is known, not its whole path's.
uint32_t path_hash_after(uint32_t head, std::string_view rest);
// Equal when folded as above (so equal in length too).
bool equal_ignoring_case(std::string_view a, std::string_view b);
// The path cut before its last backslash; `found` false when it has none.
std::string_view parent_path(std::string_view path, bool& found);
// The text after the last backslash; the whole path when it has none.
std::string_view leaf_name(std::string_view path);

}  // namespace qr::catalog
