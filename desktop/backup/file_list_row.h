#pragma once
// What the backup file list shows of an entry beside its name and time: the size and type
// columns and the picture. A drive is no folder a user opened: it shows its kind ("Local
// Disk") and a drive's picture, and no size, as a drive has none of its own to show. Any
// thread may call this.

#include <string>

#include "desktop/backup/folder_entries.h"
#include "desktop/backup/shell_namespace.h"

namespace qr::desktop {

enum class list_picture { file, folder, hard_disk, removable, optical };

struct file_list_row {
  std::string size;  // empty for a drive and for a component of the system state
  std::string type;
  list_picture picture = list_picture::file;
};

file_list_row file_list_row_of(const folder_entry& entry);

}  // namespace qr::desktop
