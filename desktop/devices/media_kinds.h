#pragma once
// The media families of the Media View dialog and what each shows: the catalogue's media type
// codes 0, 1 and 5 are disk locations (5 a network location), 2 and 3 tapes, 4, 6 and 7
// CD/DVD media.

#include <string>
#include <vector>

#include "catalog/catalog_records.h"
#include "control/control_records.h"
#include "desktop/controls/item_icons.h"

namespace qr::desktop::devices {

enum class media_family { disk, tape, cd_dvd };

media_family family_of(int kind);
// The catalogue's flags of the family's type codes.
MediaTypes family_types(media_family family);

// The group row: "Disk Backups", "Tape Backups", "CD/DVD Backups"; the medium rows' type
// column: "Backup Folder", "Tape", "CD/DVD"; and their images.
std::string group_text(media_family family);
std::string medium_type_text(media_family family);
enum media_image : int {
  image_root = 0,
  image_disk_group = 1,
  image_cd_group = 2,
  image_tape_group = 3,
  image_cd_medium = 5,
  image_disk_medium = 6,
  image_tape_medium = 7,
  image_imported = 8,
};
// What each image index shows, in index order.
std::vector<item_icon> media_images();
int group_image(media_family family);
int medium_image(media_family family);

inline constexpr char root_text[] = "Media View";
inline constexpr char imported_text[] = "Imported Backups";
inline constexpr char empty_location[] = "Empty";
// "* (Any disk)" for the disk kinds, "* (Any media)" for the others.
std::string any_name(int kind);

// The media type of a picked disk folder: 5 for a network path (a leading backslash), else
// the kind of the disk device the folder lies on, else `current`.
int folder_kind(const std::string& folder, const _QR_DEVICES& devices, int current);

// Which add buttons a kind enables: its own family's; kind 3 (a tape in a changer) all three.
struct add_buttons {
  bool disk = false, tape = false, cd_dvd = false;
};
add_buttons add_buttons_for(int kind);
// Whether the "Use name of media in device at run time" box shows: kinds 2, 4, 6 and 7.
bool shows_run_time_name(int kind);

}  // namespace qr::desktop::devices
