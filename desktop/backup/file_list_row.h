#pragma once
// What the backup file list shows of an entry beside its name and time: the size and type
// columns and the picture. A drive is no folder a user opened: it shows its kind ("Local
// Disk") and a drive's picture, and no size, as a drive has none of its own to show. Any
// thread may call this.

#include <compare>
#include <optional>
#include <string>

#include "desktop/backup/folder_entries.h"
#include "desktop/backup/shell_namespace.h"

namespace qr::desktop {

// A drive's picture by its kind, else a folder's or a file's.
struct list_picture {
  bool folder = false;
  std::optional<drive_icon> drive;
  auto operator<=>(const list_picture&) const = default;
};

struct file_list_row {
  std::string size;  // empty for a drive and for a component of the system state
  std::string type;
  list_picture picture;
};

file_list_row file_list_row_of(const folder_entry& entry);

}  // namespace qr::desktop
