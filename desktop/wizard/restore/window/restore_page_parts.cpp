#include "desktop/wizard/restore/window/restore_page_parts.h"

namespace qr::desktop {

wxStaticText* restore_heading(wxWindow* page, int id, const char* text) {
  auto* label = new wxStaticText(page, id, text);
  wxFont font = label->GetFont();
  font.SetWeight(wxFONTWEIGHT_BOLD);
  font.SetPointSize(font.GetPointSize() + 3);
  label->SetFont(font);
  // Sized for the heading's font: the toolkit's size still measures the default one.
  label->SetMinSize(label->GetTextExtent(text) + label->FromDIP(wxSize(4, 4)));
  return label;
}

void enable_forward(wxWizardPage* page, bool on) {
  auto* wizard = dynamic_cast<wxWizard*>(page->GetParent());
  if (wizard == nullptr || wizard->GetCurrentPage() != page) return;
  if (wxWindow* next = wizard->FindWindow(wxID_FORWARD)) next->Enable(on);
}

}  // namespace qr::desktop
