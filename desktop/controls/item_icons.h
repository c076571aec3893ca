#pragma once
// What the pictures of the device, media and backup-set lists show, by meaning rather than by
// picture: a list's model names the icon of each of its image indexes, and the window turns
// each into a picture (item_art.h), so a tape is shown as a tape wherever it appears.

namespace qr::desktop {

enum class item_icon {
  hard_drive,
  removable,
  folder,
  folder_open,
  cd_dvd,
  tape,  // a tape, a tape drive, a tape changer, and the group of tape media
  network,
  file,
  imported,
  unknown,
  none,  // an index no row uses
};

}  // namespace qr::desktop
