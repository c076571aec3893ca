#pragma once
// The folders the original platform named for a program.
//
// - Program folder: QR_HOME when set (an installed service runs with
//   QR_HOME=/var/lib/quorkeeper), else the folder of the running program.
// - Windows folder and system folder: the settings "WindowsFolder" and "SystemFolder" (host
//   folders, texts) of the local machine's key SOFTWARE\Quorlith\Quorkeeper\Platform,
//   defaulting to <program folder>/windows and <program folder>/windows/system32. They need
//   not exist.
// Each is given as a host path and, through the drive map, as a Windows path; a folder that
// no drive holds has no Windows path (path_not_found).

#include <string>

#include "platform/fs/fs_codes.h"

namespace qr::fs {

inline constexpr char16_t platform_settings_key[] = u"SOFTWARE\\Quorlith\\Quorkeeper\\Platform";

// The running program's file (from /proc/self/exe).
std::string program_file_host();
std::string program_folder_host();
std::string windows_folder_host();
std::string system_folder_host();

result program_file(std::u16string& windows_path);
result program_folder(std::u16string& windows_path);
result windows_folder(std::u16string& windows_path);
result system_folder(std::u16string& windows_path);

}  // namespace qr::fs
