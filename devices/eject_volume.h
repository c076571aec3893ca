#pragma once
// Ejecting the removable medium that holds a set file, after a close that asks for it.
//
// On an emulated drive (no eject command configured) the medium is marked absent in the
// drive map, as if it had been taken out. When the setting "EjectCommand" (a text under
// HKEY_LOCAL_MACHINE\SOFTWARE\Quorlith\Quorkeeper\Settings) names a program, it is started
// with an argument vector, never through a shell: the words of the setting, then the
// drive's host folder; the eject counts as done when the program exits with 0.

#include "foundation/unistr.h"

namespace qr::dev {

inline constexpr char eject_settings_key[] = "HKLM\\SOFTWARE\\Quorlith\\Quorkeeper\\Settings";
inline constexpr char eject_command_value[] = "EjectCommand";

// `path` begins with the drive letter. eject_ok; eject_failed when the drive is not a
// removable or CD-ROM drive, or the command failed.
int eject_volume(const unistr& path);

}  // namespace qr::dev
