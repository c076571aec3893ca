/*
 * Turns the engine's device list into the rows of the device view, and tells which menu and which
 * disc drive belong to a row. device_count bounds both the row loop and drive_of_row, so a row's
 * index names the same entry in both while the list is unchanged. The row for an empty list has no
 * entry behind it, and drive_of_row refuses it because index 0 lies outside a count of 0.
 * put_device_request goes the other way and writes into the record.
 */
#include "desktop/devices/device_rows.h"

#include <cstring>

#include "desktop/app/options_record.h"
#include "desktop/app/size_text.h"
#include "desktop/backup/backup_devices.h"
#include "desktop/devices/device_texts.h"

namespace qr::desktop::devices {

// The order must follow the device_image values: position 3 is a tape because image_loader is 3.
std::vector<item_icon> device_images() {
  // A tape changer holds tapes: it shows as one.
  return {item_icon::removable, item_icon::hard_drive, item_icon::tape,   item_icon::tape,
          item_icon::cd_dvd,    item_icon::network,    item_icon::unknown};
}
namespace {

constexpr int max_devices = 32;
constexpr int item_unknown = 10;

// Only -1 means the figure is not known; 0 bytes is a real value and is formatted as a size.
std::string free_column(int64_t bytes) {
  return bytes == -1 ? text::unknown : FormatSizeText(bytes);
}

}  // namespace

// The other functions index the record's arrays by this count, so it is clamped at both ends: -3
// gives 0 and 40 gives 32.
int device_count(const _QR_DEVICES& devices) {
  if (devices.numdevices < 0) return 0;
  return devices.numdevices > max_devices ? max_devices : devices.numdevices;
}

void put_device_request(_QR_DEVICES& devices, const char* command, int device) {
  constexpr int slot = 31;
  // The copy below stops one byte short of the field, so this clearing is what puts a NUL in the
  // last byte when a command is long enough to be cut.
  std::memset(devices.name[slot], 0, sizeof devices.name[slot]);
  std::strncpy(devices.name[slot], command, sizeof devices.name[slot] - 1);
  if (device >= 0) devices.id[slot] = device;
}

std::string cd_media_type(const int32_t* entries) {
  static const char* const names[] = {"CD-RW", "CD/CD-R", "DVD-ROM", "DVD-RAM",
                                      "DVD-R", "DVD-RW",  "DVD+R"};
  // The lowest index wins: with entries 34 and 36 both 1 the answer is "CD/CD-R". The names stand
  // in entry order from 33.
  for (int i = 0; i < 7; ++i)
    if (entries[33 + i] == 1) return names[i];
  if (entries[40] > 0) return "DVD+RW";
  return text::unknown;
}

std::vector<device_row> device_rows(const _QR_DEVICES& devices) {
  std::vector<device_row> rows;
  const int count = device_count(devices);
  if (count == 0) {
    device_row empty;
    empty.text = text::no_devices;
    empty.image = image_unknown;
    empty.item_value = 0;
    rows.push_back(empty);
    return rows;
  }
  for (int i = 0; i < count; ++i) {
    device_row row;
    const std::string name = field_text(devices.name[i]);
    const std::string label = field_text(devices.volume[i]);
    // A label "DATA" on a device "C:" gives "DATA (C:)". The label "Unknown" counts as no label,
    // which leaves the bare name.
    row.text = label.empty() || label == text::unknown ? name : label + " (" + name + ")";
    const int type = devices.devtype[i];
    switch (type) {
      case device_removable:
        // Each case replaces the whole row, so the text built above is passed back in, and the
        // three blank columns are filled after the switch.
        row = {row.text, text::removable, {}, {}, {}, image_removable, 0};
        break;
      case device_disk:
        row = {row.text, text::hard_drive, {}, {}, {}, image_hard_drive, 1};
        break;
      case device_tape:
        row = {row.text, text::tape_device, {}, {}, {}, image_tape, 2};
        break;
      case device_changer:
        row = {row.text, text::tape_loader, {}, {}, {}, image_loader, 3};
        break;
      case device_disk_other:
        row = {row.text, text::network_drive, {}, {}, {}, image_network, 5};
        break;
      default:
        if (is_cd_kind(type))
          row = {row.text, cd_media_type(devices.caps[i]), {}, {}, {}, image_cd_dvd, 4};
        else
          row = {row.text, text::unknown, {}, {}, {}, image_unknown, item_unknown};
    }
    row.size = FormatSizeText(devices.totspace[i]);
    row.free = free_column(devices.freespace[i]);
    row.file_system = field_text(devices.filesys[i]);
    rows.push_back(row);
  }
  return rows;
}

device_menu menu_of(int devtype) {
  switch (devtype) {
    case device_removable:
    case device_disk:
    case device_disk_other:
    case device_tape:
      return device_menu::properties;
    default:
      return is_cd_kind(devtype) ? device_menu::disc_tools : device_menu::none;
  }
}

drive_target drive_of_row(const _QR_DEVICES& devices, int row, bool job_in_progress) {
  // The bounds are tested before the row indexes the arrays. A row that is no usable disc drive
  // answers no_device even while a job runs.
  if (row < 0 || row >= device_count(devices) || !is_cd_kind(devices.devtype[row]) ||
      devices.id[row] == -1)
    return {drive_refusal::no_device, -1};
  if (job_in_progress) return {drive_refusal::job_running, -1};
  return {drive_refusal::none, devices.id[row]};
}

}  // namespace qr::desktop::devices
