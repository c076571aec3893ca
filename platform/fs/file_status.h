#pragma once
// What Windows reported about one file or folder: attributes, the four times,
// the size and the space it takes on disk. Symbolic links are described themselves, never
// followed.

#include <sys/stat.h>

#include <ctime>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "platform/fs/dos_attrib_blob.h"
#include "platform/fs/file_time.h"
#include "platform/fs/fs_codes.h"

namespace qr::fs {

struct file_status {
  uint32_t attributes = 0;
  file_time created = 0;
  file_time accessed = 0;
  file_time written = 0;
  file_time changed = 0;   // the inode's last change
  uint64_t size = 0;       // 0 for folders
  uint64_t allocated = 0;  // bytes the file takes on disk
  uint64_t file_id = 0;    // the inode number
  uint32_t links = 0;
  // As the host keeps them: the write and change times to the nanosecond, the device, the
  // mode bits, owner and group. What a later look through a descriptor is compared with, and
  // what the file's security is made from, without a second look.
  timespec written_exact{};
  timespec changed_exact{};
  uint64_t device = 0;
  uint32_t mode = 0;
  uint32_t owner = 0;
  uint32_t group = 0;
  // The stored DOS information as read for `attributes` (not `read` when none was asked for).
  read_dos_record dos_record;
};

// The host's stat record of what a status holds (its kind and mode, owner, group, device,
// inode, links, size and times), for calls that take one.
struct stat host_stat_of(const file_status& status);

// Results: ok, or what path mapping and the host report (file_not_found, path_not_found...).
result get_file_status(std::u16string_view windows_path, file_status& out);
result get_host_file_status(const std::string& host_path, file_status& out);
// The same of the entry `name` of the open folder `folder`, whose path is `host_path`: its
// kind, size, times and stored attributes come through the folder, so an entry whose path is
// longer than the system takes is still seen (its stored attributes too where the kernel reads
// attributes through a folder, entry_xattr.h).
// Without `read_stored` the attributes are only those the file itself gives
// (read_dos_state in attribute_store.h).
result get_host_file_status_at(int folder, const std::string& name, const std::string& host_path,
                               file_status& out, bool read_stored = true);

// The attributes alone; invalid_attributes with the reason in `error` when unavailable.
uint32_t get_file_attributes(std::u16string_view windows_path, result* error = nullptr);
// Stores the attributes (see attribute_store.h); attr_normal or 0 clears them all.
result set_file_attributes(std::u16string_view windows_path, uint32_t attributes);
// Clears the archive bit of a file that is still the one backed up (clear_archive_attribute
// in attribute_store.h).
result clear_archive_attribute(std::u16string_view windows_path,
                               const std::function<bool(const struct stat& st)>& unchanged,
                               bool& cleared, struct stat* after = nullptr);

}  // namespace qr::fs
