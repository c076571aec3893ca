#pragma once
// "Move this file over that one at the next start": what Windows did at the
// next boot is done here when the service starts. Each request is appended to the file
// "pending-renames" in the program folder (special_folders.h) as two absolute host paths,
// each ended by a NUL byte (an empty target means "delete the file"); the file is changed only
// under an exclusive lock on it, so requests from several processes never mix. Paths are
// stored absolute because the service that carries them out starts in a directory of its own:
// a relative path is taken from the caller's current directory when the request is made.

#include <string>
#include <string_view>

#include "platform/fs/fs_codes.h"

namespace qr::fs {

inline constexpr char pending_renames_name[] = "pending-renames";

std::string pending_renames_path();

// Records that `source` is to replace `target` (or be deleted, for an empty target). Results
// of to_host_path (invalid_drive for a relative path while the current directory lies on no
// drive), or of writing the list.
result schedule_replace_at_restart(std::u16string_view source, std::u16string_view target);

// Carries out every recorded request in order, replacing existing targets, and empties the
// list. Returns how many requests failed (their source missing, say, or a path that is not
// absolute, which no request of this layer records); those are dropped, as Windows
// dropped them.
int apply_pending_renames();

}  // namespace qr::fs
