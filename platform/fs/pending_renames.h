#pragma once
// "Move this file over that one at the next start": what the original platform did at the
// next boot is done here when the service starts. Each request is appended to the file
// "pending-renames" in the program folder (special_folders.h) as two host paths, each ended
// by a NUL byte (an empty target means "delete the file"); the file is changed only under an
// exclusive lock on it, so requests from several processes never mix.

#include <string>
#include <string_view>

#include "platform/fs/fs_codes.h"

namespace qr::fs {

inline constexpr char pending_renames_name[] = "pending-renames";

std::string pending_renames_path();

// Records that `source` is to replace `target` (or be deleted, for an empty target).
result schedule_replace_at_restart(std::u16string_view source, std::u16string_view target);

// Carries out every recorded request in order, replacing existing targets, and empties the
// list. Returns how many requests failed (their source missing, say); those are dropped, as
// the original platform dropped them.
int apply_pending_renames();

}  // namespace qr::fs
