#pragma once
// The device list: the machine's backup destinations in one fixed record of 32 entries, as the
// control interface passes it: the drive-letter entries (removable, fixed and network drives)
// the disc writers of the disc library and the tape drives on local buses. The local
// media device reads the list to tell removable drives from fixed ones.

#include <cstddef>
#include <cstdint>
#include <string>

#include "control/control_records.h"

namespace qr::dev {

inline constexpr int max_devices = 32;

// Entry types.
enum device_type : int32_t {
  devtype_none = -1,  // a drive kind that is no destination
  devtype_removable = 0,
  devtype_fixed = 1,
  devtype_tape = 2,
  devtype_disc_writer = 4,
  devtype_network = 5,
};

// The record of the control interface, filled here in place.
using QR_DEVICES = ::_QR_DEVICES;
static_assert(sizeof(QR_DEVICES::devtype) / sizeof(int32_t) == max_devices);

// The entry type of a drive kind of the drive map (removable 0, fixed and RAM disk 1, CD-ROM 4,
// remote 5); devtype_none for a kind that holds no set files.
int32_t device_type_of_drive_kind(uint32_t kind);

// Fills `table`: the first build of the process reads the drives and keeps a copy; later
// builds return that copy unchanged.
void build_device_list(QR_DEVICES& table);
// Reads entry `entry` again by its type, blanks the command area (name of the last entry) and
// keeps the table as the process copy. Entries outside the table are ignored.
void refresh_device_entry(QR_DEVICES& table, int entry);
// Label, file system and serial of the volume at `root` into entry i; they stay as they are
// when the volume cannot be read.
void read_volume_label(QR_DEVICES& table, int i, const std::u16string& root);
// Forgets the process copy (tests start each case from the drives).
void forget_device_list();

// A backup set id written as up to 8 hexadecimal digits: '*' to '?' count their low four
// bits, 'a'-'f' and 'A'-'F' 10 to 15; any other character ends the number.
int32_t parse_backup_set_id(const char* text);

}  // namespace qr::dev
