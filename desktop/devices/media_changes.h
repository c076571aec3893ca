#pragma once
// The changes the Media View dialog makes to the catalogue: new media, moving a location's
// backups to another, and deleting a medium, a family or the imported backups. Every result
// the catalogue gives is checked; a refusal comes back as a text for the user and the caller
// leaves its tree as it was. Works on the desktop program's open catalogue tables;
// user-interface thread.

#include <cstdint>
#include <ctime>
#include <string>

#include "desktop/devices/media_kinds.h"

namespace qr::desktop::devices {

struct change_result {
  bool ok = false;
  std::string failure;  // what to tell the user when not ok
  uint32_t vol_id = 0;  // the volume added or found
};

// The first volume number from `now` on that no volume of any type has (never 0), so that
// two media added in one second get two numbers.
uint32_t next_free_volume(std::time_t now);

// Records a new medium named `path` (FILE_PTH) of media type `kind`, created `now`. Disk
// locations get no OWNER or FORMAT; tapes and discs OWNER " " and FORMAT 0.
change_result add_medium(const std::string& path, int kind, std::time_t now);

// Removes the volume `vol_id` with the sets recorded only on it. By number, not by name:
// tapes and discs may share a name.
change_result delete_medium(uint32_t vol_id);
change_result delete_family(media_family family);
change_result delete_imports();

// Moves the backups of the medium at `old_path` (media type `old_kind`) to the one at
// `new_path`, adding it as a medium of `new_kind` first when the catalogue has none there.
// `vol_id` of the result is the target's; `added` says whether it was new.
struct move_result : change_result {
  bool added = false;
};
move_result move_location(const std::string& old_path, int old_kind, bool has_backups,
                          const std::string& new_path, int new_kind, std::time_t now);

}  // namespace qr::desktop::devices
