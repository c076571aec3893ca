#pragma once
// What the wizard's pages share in their look: the heading in Arial bold, the road map of
// the five backup steps down the left side (the page's own step black, the others grey),
// and the message boxes of the wizard's texts.

#include <wx/stattext.h>

#include <string>

class wxSizer;

namespace qr::desktop {

// The backup steps of the road map; none: every step grey (the selection pages).
enum class road_step { select_items, destination, options, overview, complete, none };

// A heading static (Arial bold, height 17).
wxStaticText* make_heading(wxWindow* parent, wxWindowID id, const std::string& text);

// Lays a backup page out: the road map on the left, on the right a column that starts with
// the page's heading. Answers the column, for the page's own controls.
wxSizer* lay_out_backup_page(wxWindow* page, road_step own, wxWindowID heading_id,
                             const std::string& heading);

// A message box of the wizard's text `id` (wizard_messages.h).
int show_wizard_message(wxWindow* parent, int id, long style);

}  // namespace qr::desktop
