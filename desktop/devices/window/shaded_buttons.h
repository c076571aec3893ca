#pragma once
// The command buttons of the device windows: shaded flat buttons with a 32 x 32 icon and a
// tooltip, shade pattern 6, granularity 8, highlight 10, no colouring.

#include <wx/artprov.h>

#include "desktop/controls/flat_button.h"

namespace qr::desktop::devices {

CShadedButton* make_shaded_button(wxWindow* parent, int id, const char* caption, const wxArtID& art,
                                  const char* tip, const wxSize& dip_size);

}  // namespace qr::desktop::devices
