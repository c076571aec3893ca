#pragma once
// One entry of the drive map: a drive letter or a UNC share and the host folder that stands
// for it, with the volume facts Windows reported for such a drive.

#include <cstdint>
#include <optional>
#include <string>

namespace qr::fs {

enum drive_kind : uint32_t {
  kind_unknown = 0,
  kind_no_root_dir = 1,
  kind_removable = 2,
  kind_fixed = 3,
  kind_remote = 4,
  kind_cdrom = 5,
  kind_ramdisk = 6,
};

struct drive_entry {
  char16_t letter = 0;          // 'A'..'Z', or 0 for a share
  std::u16string share;         // "\\server\share" for a share, else empty
  std::string folder;           // the host folder, without a trailing '/' (except "/")
  uint32_t kind = kind_fixed;
  std::u16string label;
  std::optional<uint32_t> serial;        // unset: derived from the host folder
  std::u16string file_system;            // empty: named after the mounted file system
  std::optional<bool> keeps_acls;        // unset: from the file system
  bool medium_present = true;            // looked at only for removable and CD-ROM kinds
  std::optional<bool> stored_medium;     // the settings store's MediumPresent when last read
  std::string device;           // a CD-ROM drive's SCSI device: "/dev/sgN" or an emulated
                                // drive's folder; empty for a drive that is only a folder

  bool is_removable() const { return kind == kind_removable || kind == kind_cdrom; }
};

}  // namespace qr::fs
