#pragma once
// The look the wizard's pages share: the heading in Arial bold, and the road map of the
// page's road down its left side (road_map_steps.h): a numbered picture beside each step's
// label, the page's own step black and the others grey.

#include <wx/sizer.h>
#include <wx/stattext.h>

#include <string>

#include "desktop/wizard/road_map/road_map_steps.h"

namespace qr::desktop {

// A heading static (Arial bold, height 17).
wxStaticText* make_heading(wxWindow* parent, wxWindowID id, const std::string& text);

// Lays a page out: the road map on the left, on the right a column that starts with the
// page's heading. Answers the column, for the page's own controls.
wxSizer* lay_out_backup_page(wxWindow* page, road_step own, wxWindowID heading_id,
                             const std::string& heading);
wxSizer* lay_out_restore_page(wxWindow* page, restore_step own, wxWindowID heading_id,
                              const std::string& heading);

}  // namespace qr::desktop
