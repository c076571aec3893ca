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

}  // namespace qr::desktop
