#pragma once
// The Media View dialog's rows, read from the catalogue: the media of one family, each with
// the files and bytes backed up on it (on a tape or disc, of the sets the user may take back
// from it), the family's totals, and the imported backups' totals.
// Reads the desktop program's open catalogue tables (OpenTablesUI); user-interface thread.

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

#include "catalog/catalog_records.h"
#include "desktop/devices/media_kinds.h"

namespace qr::desktop::devices {

struct medium_row {
  uint32_t vol_id = 0;
  std::string name;     // FILE_PTH: a folder for disk locations, a name otherwise
  int type = 0;         // the volume's media type code
  std::string created;  // INIT_DATE as the user's short date and time
  int64_t files = 0;
  int64_t bytes = 0;
  std::string location;  // "Empty", the tape's owner, or where the location lies
};

struct media_tree {
  media_family family = media_family::disk;
  std::vector<medium_row> media;
  int64_t files = 0, bytes = 0;
  bool has_imports = false;
  int64_t import_files = 0, import_bytes = 0;
};

media_tree read_media_tree(media_family family);

// Where a volume lies, by its type: a drive's "D:", a share's "\\server\s..." up to the
// first character of its share name, or the OWNER of a tape or disc.
std::string location_of(const Media& volume);
// A creation time (seconds) as the user's short date and time without seconds.
std::string created_text(std::time_t when);

}  // namespace qr::desktop::devices
