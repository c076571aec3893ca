#pragma once
// What the device view lists: one row per entry of the engine's device list, in its order,
// so a row's index is the device's index; the menu a row offers; and which disc drive a row's
// Erase and Eject reach.

#include <string>
#include <vector>

#include "control/control_records.h"
#include "desktop/controls/item_icons.h"

namespace qr::desktop::devices {

// Image indexes of the view's image list.
enum device_image : int {
  image_removable = 0,
  image_hard_drive = 1,
  image_tape = 2,
  image_loader = 3,
  image_cd_dvd = 4,
  image_network = 5,
  image_unknown = 6,
};
// What each image index shows, in index order.
std::vector<item_icon> device_images();

struct device_row {
  std::string text;  // "<label> (<name>)" or the name alone
  std::string type;
  std::string size;
  std::string free;
  std::string file_system;
  int image = image_unknown;
  int item_value = 0;  // 0 for a removable drive: it has no Properties button
};

// The number of entries the record really holds (0 to 32, whatever numdevices says).
int device_count(const _QR_DEVICES& devices);
// A text field of the record, up to its first NUL or its end.
template <size_t N>
std::string field_text(const char (&field)[N]);

// The CD/DVD media type by the media-type entries 33 to 40 of `entries` (a device's caps or
// a disc's information): the first of 33-39 that is 1, then DVD+RW when 40 is above 0, else
// "Unknown".
std::string cd_media_type(const int32_t* entries);

// The list's last entry carries a request to the engine with the next GetDevices: the whole
// list built anew, one device's entry read anew, or nothing (the request done).
inline constexpr char refresh_all_devices[] = "QuorDev Refresh";
inline constexpr char refresh_one_device[] = "Device Refresh";
inline constexpr char device_request_done[] = "              ";  // 14 blanks
// Puts `command` in the request entry, for device `device` (-1: the id stays as it is).
void put_device_request(_QR_DEVICES& devices, const char* command, int device);

// The rows; with no devices the one row "No devices found.".
std::vector<device_row> device_rows(const _QR_DEVICES& devices);

enum class device_menu { none, properties, disc_tools };
device_menu menu_of(int devtype);

// Where Erase or Eject on row `row` goes: the disc library's drive number, or why nothing.
enum class drive_refusal { none, no_device, job_running };
struct drive_target {
  drive_refusal refusal = drive_refusal::no_device;
  int drive = -1;
};
// The device at the row's own index (not the first whose name occurs in the row's text):
// refused when the index is outside the list, the device is no CD/DVD drive or has no drive
// number, or when the engine runs a job, which may be writing to it.
drive_target drive_of_row(const _QR_DEVICES& devices, int row, bool job_in_progress);

template <size_t N>
std::string field_text(const char (&field)[N]) {
  size_t n = 0;
  while (n < N && field[n] != '\0') ++n;
  return std::string(field, n);
}

}  // namespace qr::desktop::devices
