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

// The road map, as a column to put at the left of a page.
wxSizer* make_road_map(wxWindow* parent, road_step own);

// A message box of the wizard's text `id` (wizard_messages.h).
int show_wizard_message(wxWindow* parent, int id, long style);

}  // namespace qr::desktop
