#pragma once
// Where the drive map's entries come from. C: is "/" unless configured otherwise; further
// entries (and changes to C:) come from the settings store, key
// SOFTWARE\Quorlith\Quorkeeper\Drives of the local machine, and then from the environment
// variable QR_DRIVES, a later entry for the same drive replacing an earlier one.
//
// QR_DRIVES: entries separated by ';', each NAME=FOLDER followed by options ",name=value":
//   C=/;D=/srv/data;E=/media/usb,type=removable,label=BACKUP,serial=1a2b3c4d,medium=0
//   \\server\share=/mnt/share   (or //server/share=...)
// NAME is a letter (a ':' after it is allowed) or a share. Options: type (removable, fixed,
// remote, cdrom, ramdisk or the number), label, serial (hexadecimal), fs, acls (0/1), medium
// (0/1: whether a removable drive holds its medium), device (a CD-ROM drive's SCSI device,
// "/dev/sgN" or an emulated drive's folder, absolute). A folder holding ',' or ';' can only be
// given through the settings store.
//
// Settings store: one subkey per entry. A subkey named by a letter is that drive; any other
// subkey names a share through its text value "Share". Values: "Path" (text, the host
// folder, required), "Type", "Serial", "Acls", "MediumPresent" (numbers), "Label",
// "FileSystem", "Device" (texts).
//
// A running process sees a medium arrive through the settings store: while a removable drive
// is without its medium, each look at it reads the letter's "MediumPresent" again, and a
// change of that value to 1 (made by whatever watches the drive) makes the drive ready. The
// value is read only while the drive is not ready, so a drive in use costs nothing.

#include <optional>
#include <string_view>
#include <vector>

#include "platform/fs/drive_entry.h"

namespace qr::fs {

inline constexpr char16_t drives_settings_key[] = u"SOFTWARE\\Quorlith\\Quorkeeper\\Drives";

// Adds (or replaces) the entries of a QR_DRIVES text; malformed entries are skipped.
void parse_drive_list(std::string_view text, std::vector<drive_entry>& entries);
// Adds (or replaces) the entries of the settings store.
void read_drive_settings(std::vector<drive_entry>& entries);
// The default map followed by both sources.
std::vector<drive_entry> configured_drives();
// The settings store's "MediumPresent" of a drive letter; unset when the store has none.
std::optional<bool> stored_medium_present(char16_t letter);

// Adds `entry`, replacing an entry for the same letter or share.
void put_drive(std::vector<drive_entry>& entries, drive_entry entry);

}  // namespace qr::fs
