#pragma once
// Where a backup job goes: the rows of the backup view's device combo made from the engine's
// device list, the rule that turns a destination text into a device kind, and the type word
// and URL scheme each kind gives the job script.
//
// Device kinds are the engine's `devtype` codes (options_record.h); kinds 0, 1 and 5 are
// disks, 4, 6 and 7 CD/DVD recorders; -1 stands for "no devices".

#include <string>
#include <string_view>
#include <vector>

#include "control/control_records.h"
#include "desktop/app/options_record.h"

namespace qr::desktop {

inline constexpr int no_device_kind = -1;
inline constexpr char disk_row_text[] = "Disk";
inline constexpr char no_devices_text[] = "No Devices Found";
inline constexpr char any_media_text[] = "* (Any media)";
inline constexpr char any_disk_text[] = "* (Any disk)";
inline constexpr char set_extension[] = ".qk7";

bool is_disk_kind(int kind);
bool is_cd_kind(int kind);

// One disk-kind device of the list: its name and kind.
struct disk_device {
  std::string name;
  int kind = device_disk;
};

// The kind of a destination text: 5 when it begins with a backslash, else the kind of the
// first disk device whose name contains the text's first two characters, else 1.
int destination_kind(std::string_view text, const std::vector<disk_device>& disks);

// "Removable", "Disk", "Tape", "Changer", "CD", "DVD" or "CD/DVD"; "Disk" for an unknown kind.
const char* device_type_word(int kind);
// "disk://", "tape://", "changer://" or "disc://".
const char* device_url_scheme(int kind);

struct device_row {
  std::string text;
  int kind = 0;  // the row's item data
};

// The combo's rows: each non-disk device in list order, then one "Disk" row for all disks
// (item data the first disk's kind); "No Devices Found" (kind -1) alone for an empty list.
struct device_combo {
  std::vector<device_row> rows;
  std::vector<disk_device> disks;
  int non_disk_rows = 0;
  int selected = -1;                  // the row of the job's device, -1 when none matched
  bool show_job_destination = false;  // the selected row shows the job's destination
};

// Fills the rows and picks the job's row: a non-disk device of the job's destination type
// whose name agrees with the destination in its first two characters (a tape need not), or
// the "Disk" row for a disk destination type.
device_combo fill_device_combo(const _QR_DEVICES& devices, const OptionsRecord& job);

// The device list entry whose name equals `name` ignoring case; -1 when none.
int device_named(const _QR_DEVICES& devices, std::string_view name);
// The first device whose name begins with the first two characters of `path` ignoring case;
// -1 when none (or the path is shorter).
int device_of_path(const _QR_DEVICES& devices, std::string_view path);

// The destination a Media View choice gives: the chosen folder followed by the job name and
// ".qk7", up to its last backslash (a drive's root gives "D:" alone).
std::string destination_from_folder(std::string folder, const std::string& job_name);

// The CD drive's letter put into a destination text (AdjustCdDestination): only for a row of
// the CD group and a text of at least three characters. True when it applied.
bool adjust_cd_destination(std::string& text, const device_row& row);

// The root of the volume a destination path lies on: "D:\" for a drive path,
// "\\server\share\" for a network path; empty when it names neither.
std::string volume_root(std::string_view path);

}  // namespace qr::desktop
