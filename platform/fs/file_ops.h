#pragma once
// Opening, creating, deleting, renaming and making folders by Windows path.
//
// Streams opened in text mode (no 'b' in the mode, the Windows run-time's default) write
// each line end as CR LF, as Windows programs write their text files; reading is never translated
// (every reader of this system accepts LF and CR LF). A file carrying the read-only attribute
// cannot be deleted, as on Windows. Files are opened through drive_open.h, so
// neither ".." nor a symbolic link leads an open outside the drive that holds the path.

#include <cstdio>
#include <string>
#include <string_view>

#include "platform/fs/fs_codes.h"

namespace qr::fs {

enum class access { read, write, read_write };

enum class disposition {
  open_existing,      // fails with file_not_found when missing
  create_new,         // fails with file_exists when present
  create_always,      // created or emptied
  open_always,        // opened, or created when missing
  truncate_existing,  // emptied; fails when missing
};

// Opens a file descriptor (close-on-exec); `fd` is -1 on failure.
result open_file(std::u16string_view path, access how, disposition when, int& fd);

// Opens a stream with fopen mode letters ("r", "w", "a", optionally "+", "b", "t", and "n":
// for files in folders others write, a regular file reached without a link at any step below
// the program folder, or the root when it lies outside, and never a pipe or device:
// guarded_open.h), and "f": for a user's own files, a regular file reached as the drive map
// and links lead, but never a pipe, socket or device, and never waiting on one; a refused
// entry gives access_denied, a link cant_resolve_filename; null on failure, with the reason
// in `error` and, for "n", a message naming the file and why it was refused in `refusal`
// (guard_message).
FILE* open_stream(std::u16string_view path, std::string_view mode, result* error = nullptr,
                  std::string* refusal = nullptr);

// The open behind open_stream's "n", for callers that keep a descriptor: open(2) `flags`, a
// new file 0666 less the umask.
result open_guarded_file(std::u16string_view path, int flags, int& fd,
                         std::string* refusal = nullptr);

result delete_file(std::u16string_view path);
// already_exists when the folder (or a file of that name) exists.
result create_directory(std::u16string_view path);
result remove_directory(std::u16string_view path);
// Renames a file or folder; without `replace_existing` an existing target gives
// already_exists.
result move_file(std::u16string_view from, std::u16string_view to, bool replace_existing);

}  // namespace qr::fs
