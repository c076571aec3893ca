#pragma once
// Which folders a folder picker may return: a folder on a removable or CD/DVD drive only when
// the engine knows a device on that drive (a device's name begins with the drive's letter and
// colon), the floppy drive A: always; a folder that no drive of the drive map holds never,
// since the system names every place by its drive.

#include <string>
#include <string_view>
#include <vector>

namespace qr::desktop {

// The gate for a folder already turned into a Windows path, on a drive of `drive_kind`
// (platform/fs/drive_entry.h). `device_names` are the names of the engine's device list.
bool folder_allowed(std::u16string_view windows_path, unsigned drive_kind,
                    const std::vector<std::string>& device_names);

// The gate for a host folder: its Windows path through the drive map, or false when no drive
// holds it. `windows_path` receives the path when there is one.
bool host_folder_allowed(const std::string& host_folder,
                         const std::vector<std::string>& device_names,
                         std::u16string& windows_path);

// Why the gate refuses a host folder, for the user: empty when it is allowed.
std::string host_folder_refusal(const std::string& host_folder,
                                const std::vector<std::string>& device_names);

// Where a picker opens when it is given no folder: the host folder of the first fixed drive
// of the drive map (C: when it is one), else of its first drive; empty without drives.
std::string first_drive_folder();

// What a picker's tree shows at its top, as the backup tree does: each drive of the drive map
// (by its letter, in the order of the letters), then the user's home ("Home") when a drive
// holds it.
// Nothing else of the host: a folder no drive holds can never be chosen.
struct picker_root {
  std::string folder;  // a host folder
  std::string label;
};
std::vector<picker_root> picker_roots();

// A name for a new folder in `host_folder` that nothing there has yet: "New Folder", then
// "New Folder (2)" and on.
std::string free_folder_name(const std::string& host_folder);
// Whether `name` may name a new folder: not empty, not "." or "..", no '/' and no NUL.
bool acceptable_folder_name(const std::string& name);

}  // namespace qr::desktop
