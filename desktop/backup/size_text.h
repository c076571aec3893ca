#pragma once
// The file list's size column: whole kilobytes as the list shows them.

#include <cstdint>
#include <string>

namespace qr::desktop {

// 0 for an empty file, else (bytes + 1024) / 1024, in 64 bits so that large files are right.
uint64_t list_kilobytes(uint64_t bytes);
// "<n> KB" with the thousands grouped by "," ("1,234 KB").
std::string list_size_text(uint64_t bytes);

}  // namespace qr::desktop
