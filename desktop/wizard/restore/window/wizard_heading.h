#pragma once
// The heading of a wizard page: the page's title in bold, a little larger than its text. The
// restore pages and the backup road's completion page use it.

#include <wx/stattext.h>

namespace qr::desktop {

inline wxStaticText* wizard_heading(wxWindow* page, int id, const char* text) {
  auto* label = new wxStaticText(page, id, text);
  wxFont font = label->GetFont();
  font.SetWeight(wxFONTWEIGHT_BOLD);
  font.SetPointSize(font.GetPointSize() + 3);
  label->SetFont(font);
  // Sized for the heading's font: the toolkit's size still measures the default one.
  label->SetMinSize(label->GetTextExtent(text) + label->FromDIP(wxSize(4, 4)));
  return label;
}

}  // namespace qr::desktop
