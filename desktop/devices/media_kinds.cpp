/*
 * Sorts media type codes into three families and gives each family its texts, images and catalogue
 * flags. The code that depends on the exact kind, such as kind 3 in add_buttons_for, does not go
 * by family alone. The returns after the switches serve only values outside the enum.
 */
#include "desktop/devices/media_kinds.h"

#include "desktop/backup/backup_devices.h"

namespace qr::desktop::devices {

media_family family_of(int kind) {
  if (is_disk_kind(kind)) return media_family::disk;
  if (kind == 2 || kind == 3) return media_family::tape;
  // A code that is neither a disk kind nor 2 or 3 lands here, even one not listed for any family.
  return media_family::cd_dvd;
}

// The index is the type code, and the sets must agree with family_of: delete_family passes these
// flags on, so a code flagged under the wrong family would be deleted with it.
MediaTypes family_types(media_family family) {
  MediaTypes t{};
  switch (family) {
    case media_family::disk:
      t.family[0] = t.family[1] = t.family[5] = 1;
      break;
    case media_family::tape:
      t.family[2] = t.family[3] = 1;
      break;
    case media_family::cd_dvd:
      t.family[4] = t.family[6] = t.family[7] = 1;
      break;
  }
  return t;
}

std::string group_text(media_family family) {
  switch (family) {
    case media_family::disk:
      return "Disk Backups";
    case media_family::tape:
      return "Tape Backups";
    case media_family::cd_dvd:
      return "CD/DVD Backups";
  }
  return {};
}

std::string medium_type_text(media_family family) {
  switch (family) {
    case media_family::disk:
      return "Backup Folder";
    case media_family::tape:
      return "Tape";
    case media_family::cd_dvd:
      return "CD/DVD";
  }
  return {};
}

// Index 4 has no media_image value, but its empty place must stay or the images from 5 to 8 would
// shift.
std::vector<item_icon> media_images() {
  return {item_icon::hard_drive, item_icon::folder,      item_icon::cd_dvd,
          item_icon::tape,       item_icon::none,        item_icon::cd_dvd,
          item_icon::folder_open, item_icon::tape,       item_icon::imported};
}

int group_image(media_family family) {
  switch (family) {
    case media_family::disk:
      return image_disk_group;
    case media_family::tape:
      return image_tape_group;
    case media_family::cd_dvd:
      return image_cd_group;
  }
  return image_root;
}

int medium_image(media_family family) {
  switch (family) {
    case media_family::disk:
      return image_disk_medium;
    case media_family::tape:
      return image_tape_medium;
    case media_family::cd_dvd:
      return image_cd_medium;
  }
  return image_root;
}

std::string any_name(int kind) { return is_disk_kind(kind) ? any_disk_text : any_media_text; }

int folder_kind(const std::string& folder, const _QR_DEVICES& devices, int current) {
  // A network path is settled before the device list is searched: \\server\share gives 5 whatever
  // the devices are.
  if (!folder.empty() && folder[0] == '\\') return 5;
  const int device = device_of_path(devices, folder);
  // A folder on no listed device, or on one that is not a disk, keeps `current`.
  if (device >= 0 && is_disk_kind(devices.devtype[device])) return devices.devtype[device];
  return current;
}

add_buttons add_buttons_for(int kind) {
  // This comes first because family_of(3) is tape, which would enable the tape button alone.
  if (kind == 3) return {true, true, true};
  switch (family_of(kind)) {
    case media_family::disk:
      return {true, false, false};
    case media_family::tape:
      return {false, true, false};
    case media_family::cd_dvd:
      return {false, false, true};
  }
  return {};
}

// Kind 3 is left out although it shares the tape family with kind 2.
bool shows_run_time_name(int kind) { return kind == 2 || kind == 4 || kind == 6 || kind == 7; }

}  // namespace qr::desktop::devices
