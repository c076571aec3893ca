#pragma once
// Results of the registry layer. They carry the numbers of the system error codes that the
// registry calls of Windows returned, because callers log them as numbers
// ("Error: %d") and compare them with these names.

#include <cstdint>

namespace qr::reg {

enum result : int32_t {
  ok = 0,
  file_not_found = 2,        // the key or value does not exist
  access_denied = 5,         // the hive file or its folder may not be written
  invalid_handle = 6,        // the key object is not open
  not_enough_memory = 8,
  disk_full = 112,
  invalid_parameter = 87,    // an empty, over-long or malformed name
  more_data = 234,
  already_exists = 183,      // a saved key's file is never overwritten
  no_more_items = 259,       // an enumeration index past the end
  bad_database = 1009,       // the hive file is damaged; it is left as it is
  cant_open = 1011,          // a pipe, device, socket or folder has the hive file's name
  io_failed = 1016,          // reading or writing the hive file failed
  key_deleted = 1018,        // the key was deleted while it was open
  key_has_children = 1020,   // plain delete of a key that still has subkeys
};

}  // namespace qr::reg
