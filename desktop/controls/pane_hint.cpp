#include "desktop/controls/pane_hint.h"

#include <wx/settings.h>

namespace qr::desktop {
namespace {

constexpr int margin = 8;

}  // namespace

pane_hint::pane_hint(wxWindow* pane, const wxString& text)
    : surface_(pane->GetMainWindowOfCompositeControl()), text_(text) {
  // A list draws its rows in a window of its own below the header: the hint goes there, so
  // the header stays clear and the hint is not drawn under the rows' window.
  if (surface_ == nullptr) surface_ = pane;
  label_ = new wxStaticText(surface_, wxID_ANY, text_);
  label_->SetForegroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_GRAYTEXT));
  surface_->Bind(wxEVT_SIZE, [this](wxSizeEvent& e) {
    e.Skip();
    place();
  });
  place();
}

void pane_hint::show(bool shown) {
  label_->Show(shown);
  if (shown) place();
}

void pane_hint::place() {
  const int width = surface_->GetClientSize().x - 2 * surface_->FromDIP(margin);
  label_->SetLabel(text_);
  if (width > 0) label_->Wrap(width);
  label_->SetPosition(wxPoint(surface_->FromDIP(margin), surface_->FromDIP(margin)));
  label_->SetSize(label_->GetBestSize());
}

}  // namespace qr::desktop
