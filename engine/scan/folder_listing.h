#pragma once
// A folder's entries as the tree scan takes them, and what the listing found of each beyond its
// record (`found`, by the same index; empty when the lister gives none).

#include <algorithm>
#include <cstddef>
#include <memory>
#include <vector>

#include "engine/item/scanned_file.h"
#include "foundation/file_info.h"

namespace qr::engine {

struct folder_listing {
  std::vector<file_info> entries;
  std::vector<scanned_file> found;
  // The entry's scanned_file, or null.
  const scanned_file* found_at(size_t index) const {
    return index < found.size() ? &found[index] : nullptr;
  }
};

// Null when the folder cannot be listed.
using shared_folder_listing = std::shared_ptr<const folder_listing>;

// What a listing held ahead counts against a bound of entries: a folder that is empty or
// cannot be listed counts as one, so that a bound holds a bounded number of folders too.
inline size_t held_weight(const shared_folder_listing& listing) {
  return std::max<size_t>(1, listing ? listing->entries.size() : 0);
}

}  // namespace qr::engine
