/*
 * Creates a button at the DPI-scaled size asked for, dresses it, then measures it and grows it
 * where that size is too small.
 */
#include "desktop/devices/window/shaded_buttons.h"

#include <algorithm>

namespace qr::desktop::devices {

// `parent` must not be null; as the wx parent it destroys the returned button.
CShadedButton* make_shaded_button(wxWindow* parent, int id, const char* caption, const wxArtID& art,
                                  const char* tip, const wxSize& dip_size) {
  auto* button =
      new CShadedButton(parent, id, caption, wxDefaultPosition, parent->FromDIP(dip_size));
  button->SetIcons(wxArtProvider::GetBitmapBundle(art, wxART_BUTTON, wxSize(32, 32)));
  button->SetShade(6, 8, 10, 0, wxColour(0, 0, 0));
  button->SetTooltipText(tip);
  // Never narrower than its icon and caption: a fixed size cut "Edit Location".
  const wxSize best = button->GetBestSize();
  const wxSize asked = parent->FromDIP(dip_size);
  // Each dimension is chosen separately: asked 90 x 40 and best 110 x 36 give 110 x 40.
  button->SetMinSize(wxSize(std::max(best.x, asked.x), std::max(best.y, asked.y)));
  button->SetSize(button->GetMinSize());
  return button;
}

}  // namespace qr::desktop::devices
