#pragma once
// The device settings pages: the Devices page's device list, and the disk, CD/DVD and tape
// settings of one device's record in a device settings table (device_settings.h), with their
// checks. Used by the Devices page of the option sheets, the device view's CD/DVD settings
// page and its Disk Properties dialog.

#include <cstdint>
#include <string>
#include <vector>

#include "control/control_records.h"
#include "desktop/app/device_settings.h"

namespace qr::desktop::options {

inline constexpr char no_devices_text[] = "No devices found.";  // 427
inline constexpr char refresh_timeout_text[] =
    "The refresh time must be between 0 and 3000 seconds. Use 30 if unsure.";
inline constexpr int max_refresh_timeout = 3000;
inline constexpr int max_timeout_chars = 7;
inline constexpr int max_folder_chars = 259;

// ---- The Devices page

// How many devices the engine's list holds (never more than it has room for).
int listed_device_count(const _QR_DEVICES& devices);

// A device's text in the list: its volume label with the name in parentheses, or the name.
std::string device_row_text(const _QR_DEVICES& devices, int index);

// The index the list selects, or -1: with a disk destination (kinds 0, 1, 5) the current
// device or the sheet's selected one; otherwise the sheet's selected one when its text holds
// the sheet's device text. A list of one device selects it.
int selected_device_row(const _QR_DEVICES& devices, int destination_kind, int current_index,
                        int selected_index, const std::string& selected_text);

// The row Global Settings opens on when selected_device_row chose none (`row` -1): the
// device whose name begins as the destination does (its drive), else the first. A page that
// opened on no device showed an empty list and no settings until the user chose one.
int opening_device_row(const _QR_DEVICES& devices, int row, const std::string& destination);

// The kind of a listed device: its type, except that a removable drive (0) takes the kind of
// its text: 5 for a network path, else the kind of the first disk entry whose name holds the
// text's first two characters, else 1.
struct disk_entry {
  std::string name;
  int kind;
};
int listed_device_kind(int devtype, const std::string& text, const std::vector<disk_entry>& disks);

// The settings page of a kind.
enum class settings_page { none, disk, cd_dvd, tape };
settings_page settings_page_of(int kind);

// ---- Checks shared by the pages

// Whether the Windows path names an existing folder (a file, or a folder whose name only
// begins with the path, does not pass).
bool is_existing_folder(const std::string& windows_path);

// Whether a refresh time-out is a decimal number of 0 to 3000 seconds.
bool is_valid_refresh_timeout(const std::string& text);

// The index of the tape page's record: the given index when it names a listed device, else
// the current device.
int tape_record_index(int index, int device_count, int current_index);

// ---- CD/DVD

struct speed_entry {
  std::string text;  // "%.1fx"
  int speed = 0;     // KB/s
};

// The write speeds a drive offers from its highest: steps of 4x down to 8x, then halving,
// while the factor stays above 1; "Default" (0) for a drive that reports none.
std::vector<speed_entry> write_speed_list(double max_factor, uint32_t max_speed, bool dvd);
// The entry of the stored factor, else the first.
int selected_speed(const std::vector<speed_entry>& list, double stored_factor);

struct cd_dvd_form {
  int speed_row = 0;
  bool eject = true;
  bool finalise = false;
  int erase = 0;  // 0 off, 1 quick, 2 full
  bool underrun = true;
  bool test_write = false;
  std::string temp_folder;
  std::string timeout = "30";
};

cd_dvd_form load_cd_dvd(const DeviceSettings& record, const std::vector<speed_entry>& speeds);

enum class commit_result { stored, bad_folder, bad_timeout };
// Stores the form unless its temporary folder is given and is no existing folder (message
// 374) or its time-out is out of range; then nothing is stored.
commit_result commit_cd_dvd(const cd_dvd_form& form, const std::vector<speed_entry>& speeds,
                            DeviceSettings& record);

// ---- Tape

struct tape_form {
  bool auto_format = true;
  bool append = true;  // the Append radio; Overwrite when false
  bool retension = false;
  bool eject = true;
};
tape_form load_tape(const DeviceSettings& record);
void commit_tape(const tape_form& form, DeviceSettings& record);

// ---- Disk

// Free megabytes (millions of bytes) of the drive holding the record's device name, through
// the drive map; 0 when it cannot be had.
int free_space_mb(const DeviceSettings& record);

struct disk_limits {
  int chunk_low = 0;
  int chunk_high = 8000;
  std::string chunk_text;  // 642 or 641
  int free_high = 0;       // free_space_mb
};
disk_limits disk_limits_of(const DeviceSettings& record);

// The checks of the Disk Properties fields; an empty text when they pass.
std::string check_chunk_size(const std::string& text, int max_chunk_mb);
std::string check_space_to_leave(const std::string& text, int free_limit_mb);

// Stores the chunk size and the space to leave free (their decimal values).
void commit_disk(const std::string& chunk, const std::string& space, DeviceSettings& record);

}  // namespace qr::desktop::options
