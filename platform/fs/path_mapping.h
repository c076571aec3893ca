#pragma once
// Windows paths and host paths. A Windows path names a place through the drive map:
//   C:\data\a.txt       drive letter, absolute
//   C:data\a.txt        drive letter without a separator: taken from the drive's root
//   \data\a.txt         the current directory's drive (C: when it is on none)
//   \\server\share\a    a share of the drive map
//   data\a.txt          relative to the current directory
// '/' counts as '\'; the prefixes \\?\ and \\?\UNC\ are accepted. Steps "." are dropped and
// ".." steps are resolved by name, never above the drive's root (as on Windows),
// so no Windows path leads outside the folders of the drive map. A relative path is joined to
// the current directory first, and only when that directory lies on a drive: the host's
// current directory may be any folder, and a path resolved against it could name a file
// outside every drive. Each name is mapped with name_mapping.h.
//
// A removable drive without its medium gives not_ready.

#include <string>
#include <string_view>

#include "platform/fs/drive_entry.h"
#include "platform/fs/fs_codes.h"

namespace qr::fs {

// Longest Linux name the host accepts.
inline constexpr size_t max_host_name = 255;

// Results: ok, path_not_found (an unmapped letter, an empty path), bad_netpath (an unknown
// share), invalid_name (a NUL, a device path), filename_too_long, not_ready, invalid_drive (a
// relative path while the current directory lies on no drive, or cannot be read). The host
// path is always absolute; `drive` receives the entry that holds it.
result to_host_path(std::u16string_view windows_path, std::string& host_path,
                    drive_entry* drive = nullptr);

// Whether a Windows path is taken from the current directory: it has no drive letter, no
// share and no leading separator.
bool is_relative_path(std::u16string_view windows_path);

// The Windows path of a host path (made absolute against the current directory): the drive
// letter or share whose folder holds it most closely. path_not_found when no entry holds it.
result to_windows_path(std::string_view host_path, std::u16string& windows_path);

// The current directory as a Windows path, and changing it by Windows path.
result get_current_directory(std::u16string& windows_path);
result set_current_directory(std::u16string_view windows_path);

}  // namespace qr::fs
