#pragma once
// The picture of an item icon (item_icons.h) from the desktop's icon theme; a tape, which the
// toolkit's own set lacks, by the theme's tape icon.

#include <vector>

#include <wx/artprov.h>
#include <wx/bmpbndl.h>

#include "desktop/controls/item_icons.h"

namespace qr::desktop {

// The art id of the icon, for controls that take one (command buttons).
wxArtID item_art_id(item_icon icon);
wxBitmapBundle item_bitmap(item_icon icon, const wxSize& size);
// The pictures of a list's image indexes, in order.
std::vector<wxBitmapBundle> item_bitmaps(const std::vector<item_icon>& icons, const wxSize& size);

}  // namespace qr::desktop
