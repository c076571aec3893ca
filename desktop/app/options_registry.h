#pragma once
// The user's default options in the registry: the program key "SOFTWARE\Quorlith\Quorkeeper",
// one subkey "Settings\<group>" per group of option_fields.h, numbers as DWORD values and
// texts as string values.
//
// Options belong to the user. Loading takes each value from the user's key
// (HKEY_CURRENT_USER) when it is there, else from the machine's (HKEY_LOCAL_MACHINE, the
// defaults an administrator set), else the built-in default. Saving writes the user's key
// only. The mail password is a secret value of the user's key (its owner-only side file),
// never a plain value.
//
// The excluded extensions are the value "Excl_Exts" (each entry followed by ";") and their
// count "Filt_Num"; a list is read from its front, both values from the same key, so it comes
// back whole and in order. A key without "Filt_Num" gives every entry.
//
// Registry failures are not reported: a value that cannot be read takes its default, one
// that cannot be written is lost, as the options always were.

#include <string>

#include "desktop/app/device_settings.h"
#include "desktop/app/options_record.h"

namespace qr::desktop {

inline constexpr char options_key[] = "SOFTWARE\\Quorlith\\Quorkeeper";

// The drive of the Windows folder ("C:"), the default of the options' folder texts; "C:"
// when the Windows folder lies on no drive.
std::string windows_drive_text();

// Fills the record as above (the disaster-recovery flag cleared, EmailComplete computed).
// `windows_base`, when given, receives the value "WINBASE" of group "DR" (default: the
// Windows folder).
void LoadDefaultOptions(OptionsRecord& options, std::string* windows_base = nullptr);

// Writes every registry value of the record, and "WINBASE" when given, to the user's key;
// then the user's default device table, when given, to "DevInfo.set" (device_settings.h).
// False when the key could not be created or a value or the table could not be written.
bool SaveDefaultOptions(const OptionsRecord& options, const std::string* windows_base = nullptr,
                        const DeviceSettingsTable* default_devices = nullptr);

}  // namespace qr::desktop
