#pragma once
// Results of the file layer. They carry the numbers of Windows's system error codes, because
// callers report them as numbers and the job logs and messages name them.

#include <cstdint>

namespace qr::fs {

enum result : int32_t {
  ok = 0,
  file_not_found = 2,
  path_not_found = 3,
  too_many_open_files = 4,
  access_denied = 5,
  invalid_handle = 6,
  not_enough_memory = 8,
  invalid_drive = 15,
  no_more_files = 18,
  write_protect = 19,
  not_ready = 21,            // a removable drive without its medium
  sharing_violation = 32,
  not_supported = 50,
  bad_netpath = 53,          // a UNC share that no entry of the drive map names
  file_exists = 80,
  invalid_parameter = 87,
  disk_full = 112,
  invalid_name = 123,
  dir_not_empty = 145,
  already_exists = 183,
  filename_too_long = 206,
  io_device = 1117,
  cant_resolve_filename = 1921,  // a loop of symbolic links
};

// The result that stands for a Linux errno value.
result from_errno(int error);

}  // namespace qr::fs
