#pragma once
// What the wizard's backup pages share: their look (the heading and the road map of
// road_map.h) and the message boxes of the wizard's texts.

#include <wx/window.h>

#include "desktop/wizard/road_map/window/road_map.h"

namespace qr::desktop {

// A message box of the wizard's text `id` (wizard_messages.h).
int show_wizard_message(wxWindow* parent, int id, long style);

}  // namespace qr::desktop
