#include "desktop/backup/size_text.h"

namespace qr::desktop {

// bytes / 1024 + 1 is (bytes + 1024) / 1024 without the overflow near the top of the range.
uint64_t list_kilobytes(uint64_t bytes) { return bytes == 0 ? 0 : bytes / 1024 + 1; }

std::string list_size_text(uint64_t bytes) {
  std::string digits = std::to_string(list_kilobytes(bytes));
  for (auto at = static_cast<std::ptrdiff_t>(digits.size()) - 3; at > 0; at -= 3)
    digits.insert(static_cast<size_t>(at), ",");
  return digits + " KB";
}

}  // namespace qr::desktop
