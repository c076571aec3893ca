/*
 * Keeps the per-device settings table, moving it between memory and disk as one raw byte image and
 * filling it with defaults from the engine's device list. LoadDefaultDeviceInfo ties these
 * together: it tries the user's file first, and only when that yields no bytes does it build the
 * defaults and store them. Records are matched to devices by position alone, so the table has
 * meaning only beside a device list in the same order.
 */
#include "desktop/app/device_settings.h"

#include <algorithm>
#include <cstring>
#include <filesystem>

#include "desktop/app/options_record.h"
#include "platform/fs/name_compare.h"
#include "platform/fs/name_mapping.h"
#include "platform/fs/user_state_folder.h"
#include "platform/fs/volume_info.h"
#include "control/control_records.h"

namespace qr::desktop {
namespace {

// A FAT32 file must stay below 4 GiB (4294967296 bytes); 4000 MB of 1048576 bytes is 4194304000,
// just under it.
constexpr int32_t fat32_chunk_mb = 4000;
constexpr int32_t other_chunk_mb = 2000;
constexpr int32_t ntfs_chunk_mb = 0;
constexpr int32_t free_space_mb = 200;
constexpr char disc_timeout[] = "30";

// The chunk limit of the file system on the drive a disk device names ("C:..." or "C").
int32_t chunk_limit(const std::string& device_name) {
  if (device_name.empty()) return other_chunk_mb;
  const std::u16string root = fs::from_utf8(device_name.substr(0, 1)) + u":\\";
  fs::volume_information volume;
  // A drive that cannot be queried gets the same 2000 MB limit as an unrecognised file system.
  if (fs::get_volume_information(root, volume) != fs::ok) return other_chunk_mb;
  if (fs::compare_ignoring_case(volume.file_system, u"FAT32") == 0) return fat32_chunk_mb;
  if (volume.file_system == u"NTFS") return ntfs_chunk_mb;
  return other_chunk_mb;
}

// The number of bytes read into the front of the table; -1 when the file cannot be read.
long read_table(std::string_view path, DeviceSettingsTable& table) {
  std::string bytes;
  if (path.empty() || !read_whole_file(path, bytes)) return -1;
  // A longer file is cut to the table's size; a shorter one replaces only the front, so 424 bytes
  // change record 0 and leave the rest as it was.
  const size_t n = std::min(bytes.size(), sizeof table);
  std::memcpy(table.data(), bytes.data(), n);
  return long(n);
}

}  // namespace

DeviceSettingsTable empty_device_table() {
  DeviceSettingsTable table;
  std::memset(table.data(), 0, sizeof table);
  return table;
}

void BuildDefaultDeviceInfo(DeviceSettingsTable& table, const _QR_DEVICES& devices) {
  const int count = devices.numdevices < 0 ? 0 : devices.numdevices;
  // Bounded by the reported count as well as by the size of the list's own array.
  for (size_t i = 0; i < size_t(count) && i < std::size(devices.devtype); ++i) {
    DeviceSettings& d = table[i];
    const std::string name = field_text(devices.name[i]);
    switch (devices.devtype[i]) {
      case device_disk:
      case device_disk_other:
        set_field(d.name, name);
        // The chosen chunk size starts at the limit: both are 4000 on FAT32, and both 0 on NTFS.
        d.max_chunk_mb = d.chunk_mb = chunk_limit(name);
        d.free_mb = free_space_mb;
        break;
      case device_tape:
        d.eject = 1;
        d.auto_format = 1;
        d.append = 1;
        d.retension = 0;
        break;
      case device_cd:
      case device_dvd:
      case device_cd_dvd:
        set_field(d.name, name);
        d.eject = 1;
        d.erase_mode = 0;
        d.underrun = 1;
        d.max_speed = devices.maxspeed[i];
        // Starts at the drive's highest speed, with the fraction dropped.
        d.speed = int32_t(devices.maxspeed[i]);
        d.test_write = 0;
        set_field(d.timeout, disc_timeout);
        break;
      default:
        break;
    }
  }
}

std::string default_device_info_path() {
  std::filesystem::path folder;
  if (!fs::user_state_folder(folder)) return {};
  return (folder / default_device_file).string();
}

bool LoadDeviceInfo(std::string_view path, DeviceSettingsTable& table) {
  return read_table(path, table) >= 0;
}

void LoadDefaultDeviceInfo(DeviceSettingsTable& table, const _QR_DEVICES& devices) {
  const std::string path = default_device_info_path();
  // Zero bytes (an empty file) and -1 (an unreadable one) both go on to the defaults.
  // LoadDeviceInfo, in contrast, accepts an empty file as loaded.
  if (read_table(path, table) > 0) return;
  BuildDefaultDeviceInfo(table, devices);
  // The save result is not checked: the defaults in memory serve this run even if they could not
  // be stored.
  if (!path.empty()) SaveDeviceInfo(path, table);
}

write_result SaveDeviceInfo(std::string_view path, const DeviceSettingsTable& table) {
  return write_private_file(path, std::string_view(reinterpret_cast<const char*>(table.data()),
                                                   sizeof table));
}

}  // namespace qr::desktop
