#pragma once
// The process-wide drive map: which host folder stands for each drive letter and UNC share.
// It is read from its sources (drive_settings.h) on first use and again on reload(). All
// functions are thread-safe.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/fs/drive_entry.h"

namespace qr::fs {

// Reads the sources again (tests call it after changing QR_DRIVES or the settings store).
void reload_drive_map();
// Counts the changes to the map (a reload, a medium found or gone): an answer kept for a path
// while the count stays the same still holds.
uint64_t drive_map_changes();

// The entry of a drive letter (either case); false when the letter is not mapped.
bool find_drive(char16_t letter, drive_entry& out);
// The entry of a share given as "\\server\share" (case ignored); false when none.
bool find_share(std::u16string_view share, drive_entry& out);
// Every entry, letters first in order, then shares.
std::vector<drive_entry> all_drives();
// Bit n set for each mapped letter 'A' + n.
uint32_t drive_letter_mask();

// Whether a removable drive holds its medium; tests change it to see "not ready" paths.
// False when the letter is not mapped.
bool set_medium_present(char16_t letter, bool present);
// Whether the removable drive `letter`, found without its medium, has had one inserted since:
// its "MediumPresent" in the settings store changed to 1 (drive_settings.h).
bool medium_arrived(char16_t letter);

// The entry whose folder holds the host path (the deepest such folder; letters before shares
// when two name the same folder) and the length of that folder's prefix in the path.
bool find_drive_holding(std::string_view host_path, drive_entry& out, size_t& prefix_length);

}  // namespace qr::fs
