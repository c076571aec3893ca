#pragma once
// Whole files the desktop writes: job files, their option and side files, the device
// settings. Several users share the program folder, so a file is never written in place:
// the content goes into a fresh temporary file beside it (created exclusively, so never
// through a link, with its final mode from the start), which is then renamed over the name.
// A symbolic link planted at the name is replaced, never followed. A file or link of that
// name that belongs to another user is left alone and the write is refused; in the program
// folder, whose sticky bit guards each member's files, the system would refuse the rename
// anyway, and the refusal here comes with a message.
//
// Paths are host paths ("/..."), or Windows paths, which are taken through the drive map.

#include <cstddef>
#include <string>
#include <string_view>

namespace qr::desktop {

enum class write_result {
  written,
  failed,         // the folder, the temporary file or the rename failed (errno kept)
  foreign_owner,  // the name belongs to another user
  not_a_file,     // the name is a folder or a special file
  exists,         // create_new_file only: the name is taken
};

// The host path of a host or Windows path; empty when a Windows path lies on no drive.
std::string host_path_of(std::string_view path);

// Replaces (or creates) the file with `bytes`, mode `mode`.
write_result write_private_file(std::string_view path, std::string_view bytes,
                                unsigned mode = 0600);
// Creates the file with `bytes` only when nothing has that name; an existing file, link or
// folder is never touched.
write_result create_new_file(std::string_view path, std::string_view bytes, unsigned mode);

// The message for a failed write of `path`, for the user.
std::string write_failure_text(write_result result, std::string_view path);

enum class read_result {
  read,
  missing,     // nothing has that name
  not_a_file,  // a folder, a FIFO, a device: never opened for reading, so it cannot hang
  too_large,   // more than the limit: no file the desktop writes comes near it
  failed,      // it cannot be opened or read (errno kept)
};

// Side files and saved jobs are small; a larger file is not one the desktop wrote.
inline constexpr size_t private_file_limit = size_t(64) << 20;

// Reads the whole regular file at `path` (a host or Windows path).
read_result read_private_file(std::string_view path, std::string& bytes,
                              size_t limit = private_file_limit);
// The same, true only when the file was read.
bool read_whole_file(std::string_view path, std::string& bytes);

// The message for a file that could not be read, for the user.
std::string read_failure_text(read_result result, std::string_view path);

}  // namespace qr::desktop
