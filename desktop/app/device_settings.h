#pragma once
// The device settings table: one 424-byte record per device of the engine's device list
// (record i for device i), 50 records, 21200 bytes. "DevInfo.set" holds the user's default
// table and a job's "<options file>.dev" its own, each a raw image of the table with
// little-endian numbers at the offsets pinned below.
//
// The default table belongs to the user, like the default options: "DevInfo.set" lives in
// the user's state folder, so one user's settings never block or overwrite another's.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "desktop/app/private_file.h"

struct _QR_DEVICES;

namespace qr::desktop {

struct DeviceSettings {
  char name[100];          // NUL-terminated; disks and CD/DVD drives
  int32_t chunk_mb;        // data chunking size in MB, 0: none (disk)
  int32_t max_chunk_mb;    // largest chunk the file system allows, 0: no limit (disk)
  int32_t free_mb;         // disk space to leave free (disk)
  uint8_t eject;           // eject after the job (CD/DVD, tape)
  uint8_t pad0[3];
  int32_t erase_mode;      // CD/DVD
  uint8_t underrun;        // buffer-underrun protection (CD/DVD)
  uint8_t pad1[3];
  int32_t reserved0;
  double max_speed;        // highest write speed the drive reports (CD/DVD)
  int32_t speed;           // write speed (CD/DVD)
  uint8_t test_write;      // CD/DVD
  char temp_folder[260];   // NUL-terminated, empty: the engine's default (CD/DVD)
  uint8_t close_disc;      // CD/DVD
  uint8_t reserved1;
  uint8_t auto_format;     // format blank or unknown media (tape)
  uint8_t append;          // 0: overwrite (tape)
  uint8_t retension;       // tape
  uint8_t reserved2;
  char timeout[17];        // NUL-terminated time-out text (CD/DVD)
};

static_assert(sizeof(DeviceSettings) == 424);
static_assert(offsetof(DeviceSettings, chunk_mb) == 100);
static_assert(offsetof(DeviceSettings, max_chunk_mb) == 104);
static_assert(offsetof(DeviceSettings, free_mb) == 108);
static_assert(offsetof(DeviceSettings, eject) == 112);
static_assert(offsetof(DeviceSettings, erase_mode) == 116);
static_assert(offsetof(DeviceSettings, underrun) == 120);
static_assert(offsetof(DeviceSettings, max_speed) == 128);
static_assert(offsetof(DeviceSettings, speed) == 136);
static_assert(offsetof(DeviceSettings, test_write) == 140);
static_assert(offsetof(DeviceSettings, temp_folder) == 141);
static_assert(offsetof(DeviceSettings, close_disc) == 401);
static_assert(offsetof(DeviceSettings, auto_format) == 403);
static_assert(offsetof(DeviceSettings, append) == 404);
static_assert(offsetof(DeviceSettings, retension) == 405);
static_assert(offsetof(DeviceSettings, timeout) == 407);

inline constexpr size_t device_settings_count = 50;
using DeviceSettingsTable = std::array<DeviceSettings, device_settings_count>;
static_assert(sizeof(DeviceSettingsTable) == 21200);

inline constexpr char default_device_file[] = "DevInfo.set";
inline constexpr char device_file_suffix[] = ".dev";

// A zeroed table.
DeviceSettingsTable empty_device_table();

// Copies text into a fixed field, cut to leave room for the ending NUL.
template <size_t N>
void set_field(char (&field)[N], std::string_view text) {
  const size_t n = text.size() < N - 1 ? text.size() : N - 1;
  text.copy(field, n);
  field[n] = '\0';
  for (size_t i = n + 1; i < N; ++i) field[i] = '\0';
}
// The text of a fixed field, which a file may have left without its NUL.
template <size_t N>
std::string field_text(const char (&field)[N]) {
  size_t n = 0;
  while (n < N && field[n] != '\0') ++n;
  return std::string(field, n);
}

// Fills the records of the engine's devices with their defaults; fields of other records,
// and fields a device type does not use, keep their values.
void BuildDefaultDeviceInfo(DeviceSettingsTable& table, const _QR_DEVICES& devices);

// The path of the user's "DevInfo.set"; empty when the state folder cannot be had.
std::string default_device_info_path();

// Reads up to 21200 bytes of the file into the front of the table; false (table unchanged)
// when the file cannot be opened.
bool LoadDeviceInfo(std::string_view path, DeviceSettingsTable& table);
// Loads the user's default table; a missing or empty "DevInfo.set" is rebuilt from the
// device list and saved at once.
void LoadDefaultDeviceInfo(DeviceSettingsTable& table, const _QR_DEVICES& devices);
// Writes the whole table as the file's content (private_file.h).
write_result SaveDeviceInfo(std::string_view path, const DeviceSettingsTable& table);

}  // namespace qr::desktop
