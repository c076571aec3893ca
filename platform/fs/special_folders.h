#pragma once
// The folders Windows named for a program, as this system places them.
//
// - Program folder, shared by the service and the desktop programs: QR_HOME when set (an
//   installed service runs with QR_HOME=/var/lib/quorkeeper), else /var/lib/quorkeeper when
//   it exists (an installed system: a desktop program started from /usr/bin must put its run
//   copies where the service looks), else the folder of the running program (a development
//   build).
// - Windows folder and system folder: the settings "WindowsFolder" and "SystemFolder" (host
//   folders, texts) of the local machine's key SOFTWARE\Quorlith\Quorkeeper\Platform,
//   defaulting to <program folder>/windows and <program folder>/windows/system32. They need
//   not exist.
// Each is given as a host path and, through the drive map, as a Windows path; a folder that
// no drive holds has no Windows path (path_not_found).

#include <string>

#include "platform/fs/fs_codes.h"

namespace qr::fs {

inline constexpr char installed_program_folder[] = "/var/lib/quorkeeper";
inline constexpr char16_t platform_settings_key[] = u"SOFTWARE\\Quorlith\\Quorkeeper\\Platform";

// The running program's file (from /proc/self/exe).
std::string program_file_host();
std::string program_folder_host();
// The program folder by the rule above, from the value of QR_HOME (null when unset), the
// installed folder to look for and the running program's file.
std::string program_folder_from(const char* qr_home, const std::string& installed_folder,
                                 const std::string& program_file);
std::string windows_folder_host();
std::string system_folder_host();

result program_file(std::u16string& windows_path);
result program_folder(std::u16string& windows_path);
result windows_folder(std::u16string& windows_path);
result system_folder(std::u16string& windows_path);

}  // namespace qr::fs
