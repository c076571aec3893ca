#pragma once
// Facts about the drive that holds a path: its kind, label, serial number, file system,
// flags and free space. Unless the drive map says otherwise, the serial number is derived
// from the drive's host folder (stable while that folder exists), the file-system name from
// the mounted file system ("ext4", "FAT32", "NTFS", "CDFS", ...), and ACLs are kept on every
// file system but FAT, exFAT, CDFS and UDF.

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/fs/drive_entry.h"
#include "platform/fs/fs_codes.h"

namespace qr::fs {

enum volume_flag : uint32_t {
  volume_case_sensitive = 0x1,
  volume_case_preserved = 0x2,
  volume_unicode_on_disk = 0x4,
  volume_persistent_acls = 0x8,
  volume_supports_sparse = 0x40,
  volume_supports_reparse_points = 0x80,
  volume_read_only = 0x80000,
};

struct volume_information {
  std::u16string label;
  uint32_t serial = 0;
  uint32_t max_component_length = 255;
  uint32_t flags = 0;
  std::u16string file_system;
};

// `path` is a drive root ("C:\", "C:", "\\server\share\") or any path on the drive.
// Results: ok, not_ready for a removable drive without medium, path mapping's results.
result get_volume_information(std::u16string_view path, volume_information& out);

// The drive kind of a path's drive; kind_no_root_dir when no drive holds it.
uint32_t get_drive_type(std::u16string_view path);

// Bytes free for the caller, bytes in all, bytes free in all, of the file system holding
// the path (which must exist).
result get_disk_free_space(std::u16string_view path, uint64_t& free_to_caller, uint64_t& total,
                           uint64_t& total_free);

}  // namespace qr::fs
