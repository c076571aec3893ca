#pragma once
// How the Media View dialog and the backup view tell the restore view what they deleted from
// the catalogue, so that the restore view's backup-set tree drops the same rows and closes a
// set that is gone. The restore view sets these when it is made and clears them when it goes;
// while unset nothing is told. User-interface thread only.

#include <functional>
#include <string>

#include "catalog/catalog_records.h"

namespace qr::desktop::devices {

struct restore_view_link {
  // A medium that held backups is gone: its name (FILE_PTH) and media type code.
  std::function<void(const std::string& name, int kind)> RemoveMedium;
  // A whole family is gone (`families` flags its type codes), or with `imports` the imported
  // group.
  std::function<void(const MediaTypes& families, bool imports)> RemoveMediaGroups;
  // A set is gone from the catalogue (a backup to its file replaced it): its job key.
  std::function<void(const std::string& key)> RemoveBackupSet;
};

// The program's one link.
restore_view_link& restore_view();

}  // namespace qr::desktop::devices
