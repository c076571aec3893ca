#pragma once
// Opening a file by Windows path so that it never leaves the drive that holds it.
//
// The path is mapped through the drive map (path_mapping.h; a relative path is taken from the
// current directory, which must itself lie on a drive), and the file is then opened with the
// drive's folder as the root of the lookup: "..", and symbolic links that point above the
// drive's folder or to absolute places, resolve inside that folder as they would on a drive of
// their own. So no name, however it is spelled or linked, reaches a host file outside the
// drive map. Where the kernel has no such lookup (before Linux 5.6, or a sandbox that refuses
// it), the file is opened by its mapped path, which still keeps names and ".." on their drive.

#include <string_view>

#include "platform/fs/fs_codes.h"
#include "platform/fs/guarded_open.h"

namespace qr::fs {

// Opens with open(2) flags (O_CLOEXEC is added); a new file gets `mode` (less the umask), so a
// private file is created owner-only from its first moment. The descriptor in `fd`, -1 on
// failure with the reason as the result (those of to_host_path, or what the host reports).
result open_in_drive(std::u16string_view windows_path, int flags, int& fd,
                     unsigned mode = 0666);

// Opens an existing file (no O_CREAT) whose path holds no symbolic link at any step below its
// drive's folder, nor "..": a link anywhere refuses the open (cant_resolve_filename), so whoever may
// swap a folder of the path for a link cannot make the caller open another file. Each step
// is a descriptor of the folder before it, and the drive's folder is the administrator's own
// setting. For files whose owner decides something, such as a schedule's script.
result open_in_drive_without_links(std::u16string_view windows_path, int flags, int& fd);

// The same by guarded_openat's rules below the drive's folder: no link at any step, never
// blocking on a named pipe or a device, and what is opened checked against `rule`. The
// descriptor in `fd`; -1 with `why` (a path the drive map does not know is `missing`).
void guarded_open_in_drive(std::u16string_view windows_path, int flags, const entry_rule& rule,
                           guard_result& why, int& fd);

// Writes anew a file that holds one user's own data wherever it lies, a folder others may
// write included (a backup set): made new (O_EXCL) with `mode`, never through a link at its
// name, or, where the name already exists, taken (and emptied) only when it is the calling
// thread's user's own regular file of one name: another user's file, a link, a second name
// of a file or a named pipe made there first is refused, never written. The folders on the
// way are the user's chosen path and are followed as the drive map leads. The descriptor in
// `fd`, blocking; -1 with `why`.
void create_own_in_drive(std::u16string_view windows_path, unsigned mode, guard_result& why,
                         int& fd);

}  // namespace qr::fs
