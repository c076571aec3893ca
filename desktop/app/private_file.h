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

// Reads the whole file; false when it cannot be opened or read.
bool read_whole_file(std::string_view path, std::string& bytes);

}  // namespace qr::desktop
