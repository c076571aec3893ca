#include "desktop/controls/item_art.h"

#include <wx/artprov.h>

namespace qr::desktop {
namespace {

// The icon theme's name for a tape (the freedesktop naming); the toolkit passes a name it has
// no id of its own for straight to the theme.
constexpr char tape_icon_name[] = "media-tape";

}  // namespace

wxArtID item_art_id(item_icon icon) {
  switch (icon) {
    case item_icon::hard_drive: return wxART_HARDDISK;
    case item_icon::removable: return wxART_REMOVABLE;
    case item_icon::folder: return wxART_FOLDER;
    case item_icon::folder_open: return wxART_FOLDER_OPEN;
    case item_icon::cd_dvd: return wxART_CDROM;
    case item_icon::tape: return tape_icon_name;
    case item_icon::network: return wxART_FOLDER_OPEN;
    case item_icon::file: return wxART_NORMAL_FILE;
    case item_icon::imported: return wxART_GO_DOWN;
    case item_icon::unknown: return wxART_QUESTION;
    case item_icon::none: break;
  }
  return wxART_MISSING_IMAGE;
}

wxBitmapBundle item_bitmap(item_icon icon, const wxSize& size) {
  wxBitmapBundle picture = wxArtProvider::GetBitmapBundle(item_art_id(icon), wxART_OTHER, size);
  // A theme without a tape picture: a removable medium still reads better than a blank.
  if (!picture.IsOk() && icon == item_icon::tape)
    picture = wxArtProvider::GetBitmapBundle(wxART_REMOVABLE, wxART_OTHER, size);
  return picture;
}

std::vector<wxBitmapBundle> item_bitmaps(const std::vector<item_icon>& icons, const wxSize& size) {
  std::vector<wxBitmapBundle> pictures;
  for (item_icon icon : icons) pictures.push_back(item_bitmap(icon, size));
  return pictures;
}

}  // namespace qr::desktop
