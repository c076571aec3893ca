#pragma once
// Listing a folder by pattern, as Windows's find-first/find-next did: the last
// step of the pattern may hold wildcards (wildcard.h). The result is a snapshot sorted by
// name ignoring case (names equal but for case keep a fixed order, so distinct files never
// merge), with "." and ".." first when the pattern matches them; a drive's root lists neither,
// as on Windows. Because it is a snapshot, a caller may delete entries while
// it walks the list. Entries that vanish while the list is built are left out.

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/fs/file_status.h"
#include "platform/fs/fs_codes.h"

namespace qr::fs {

struct find_entry {
  std::u16string name;  // the entry's Windows name, not its path
  file_status status;
};

// Results: ok with at least one entry; file_not_found when nothing matches; path_not_found
// when the folder does not exist; what path mapping reports.
result find_files(std::u16string_view pattern, std::vector<find_entry>& entries);

// Runs `each(i)` for every i below `count`, on any threads, and returns once all have run.
using spread_fn = std::function<void(size_t count, const std::function<void(size_t)>& each)>;
// The same listing with the entries' status reads run through `spread` (empty: one after
// another): each read may wait on the disk, so a big folder's are best read side by side.
result find_files(std::u16string_view pattern, std::vector<find_entry>& entries,
                  const spread_fn& spread);

}  // namespace qr::fs
