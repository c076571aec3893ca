#include "desktop/wizard/window/wizard_page_parts.h"

#include <wx/font.h>
#include <wx/sizer.h>

#include "desktop/app/window/message.h"
#include "desktop/wizard/wizard_messages.h"

namespace qr::desktop {
namespace {

wxFont arial_bold(int pixel_height) {
  wxFont font(wxFontInfo(wxSize(0, pixel_height)).FaceName("Arial").Bold());
  return font;
}

}  // namespace

wxStaticText* make_heading(wxWindow* parent, wxWindowID id, const std::string& text) {
  auto* heading = new wxStaticText(parent, id, wxString::FromUTF8(text));
  heading->SetFont(arial_bold(17));
  return heading;
}

namespace {

// The road map, as a column to put at the left of a page.
wxSizer* make_road_map(wxWindow* parent, road_step own) {
  static constexpr struct {
    int id;
    const char* text;
  } steps[] = {{1514, "Select Items"},
               {1515, "Destination"},
               {1516, "Options"},
               {1517, "Overview"},
               {1518, "Complete"}};
  auto* column = new wxBoxSizer(wxVERTICAL);
  for (size_t i = 0; i < std::size(steps); ++i) {
    auto* label = new wxStaticText(parent, steps[i].id, steps[i].text);
    label->SetFont(arial_bold(15));
    label->SetForegroundColour(road_step(i) == own ? *wxBLACK : wxColour(128, 128, 128));
    column->Add(label, 0, wxBOTTOM, 18);
  }
  return column;
}

}  // namespace

wxSizer* lay_out_backup_page(wxWindow* page, road_step own, wxWindowID heading_id,
                             const std::string& heading) {
  auto* row = new wxBoxSizer(wxHORIZONTAL);
  row->Add(make_road_map(page, own), 0, wxRIGHT, 20);
  auto* column = new wxBoxSizer(wxVERTICAL);
  column->Add(make_heading(page, heading_id, heading), 0, wxBOTTOM, 16);
  row->Add(column, 1, wxEXPAND);
  page->SetSizer(row);
  return column;
}

int show_wizard_message(wxWindow* parent, int id, long style) {
  return show_text(parent, wizard_message_text(id), style);
}

}  // namespace qr::desktop
