#include "desktop/wizard/road_map/window/road_map.h"

#include <wx/font.h>
#include <wx/statbmp.h>

#include <algorithm>
#include <cmath>

#include "desktop/controls/link_label.h"
#include "desktop/wizard/road_map/window/step_picture.h"

namespace qr::desktop {
namespace {

constexpr float heading_scale = 1.5f;

wxFont arial_bold(int pixel_height) {
  return wxFont(wxFontInfo(wxSize(0, pixel_height)).FaceName("Arial").Bold());
}

// The road map, as a column to put at the left of a page.
wxSizer* make_road_map(wxWindow* page, std::span<const road_map_step> steps, int own) {
  auto* column = new wxFlexGridSizer(2, page->FromDIP(14), page->FromDIP(6));
  for (size_t i = 0; i < steps.size(); ++i) {
    const road_map_step& step = steps[i];
    column->Add(new wxStaticBitmap(page, step.picture_id, step_picture(step.bitmap, page)), 0,
                wxALIGN_CENTER_VERTICAL);
    const road_map_colour colour = road_map_label_colour(int(i), own);
    auto* label = new CLinkLabel(page, step.label_id, step.text);
    label->SetFontName("Arial").SetFontHeight(-15).SetFontBold(true).SetTextColor(
        wxColour(colour.red, colour.green, colour.blue));
    column->Add(label, 0, wxALIGN_CENTER_VERTICAL);
  }
  return column;
}

wxSizer* lay_out_page(wxWindow* page, std::span<const road_map_step> steps, int own,
                      wxWindowID heading_id, const std::string& heading) {
  auto* row = new wxBoxSizer(wxHORIZONTAL);
  row->Add(make_road_map(page, steps, own), 0, wxRIGHT, page->FromDIP(20));
  auto* column = new wxBoxSizer(wxVERTICAL);
  column->Add(make_heading(page, heading_id, heading), 0, wxBOTTOM, page->FromDIP(12));
  row->Add(column, 1, wxEXPAND);
  page->SetSizer(row);
  return column;
}

}  // namespace

wxStaticText* make_heading(wxWindow* parent, wxWindowID id, const std::string& text) {
  const wxString label = wxString::FromUTF8(text);
  auto* heading = new wxStaticText(parent, id, label);
  // Lines half as high again as the page's text (GNOME's page titles stand out as much), and
  // never below Arial's 17 pixels.
  heading->SetFont(
      arial_bold(std::max(17, int(std::lround(heading_scale * parent->GetCharHeight())))));
  // Sized for the heading's font: the toolkit's size may still measure the default one.
  heading->SetMinSize(heading->GetTextExtent(label) + parent->FromDIP(wxSize(4, 4)));
  return heading;
}

wxSizer* lay_out_backup_page(wxWindow* page, road_step own, wxWindowID heading_id,
                             const std::string& heading) {
  return lay_out_page(page, backup_road_map(), own_step_index(own), heading_id, heading);
}

wxSizer* lay_out_restore_page(wxWindow* page, restore_step own, wxWindowID heading_id,
                              const std::string& heading) {
  return lay_out_page(page, restore_road_map(), own_step_index(own), heading_id, heading);
}

}  // namespace qr::desktop
