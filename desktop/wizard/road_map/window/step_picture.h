#pragma once
// The pictures of the road map's steps: a numbered disc each (road_map_steps.h says which
// number a picture shows), drawn here rather than loaded, so that they scale with the
// display.

#include <wx/bitmap.h>
#include <wx/window.h>

namespace qr::desktop {

// The picture `bitmap` (325 to 329) at the resolution of `window`; an empty bitmap for any
// other id.
wxBitmap step_picture(int bitmap, const wxWindow* window);

}  // namespace qr::desktop
