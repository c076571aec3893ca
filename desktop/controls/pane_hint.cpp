#include "desktop/controls/pane_hint.h"

#include <wx/settings.h>

namespace qr::desktop {
namespace {

constexpr int margin = 8;

// Where the pane draws its rows. A list draws them in a window of its own below its header
// window: the hint goes there, so the header stays clear and the rows' window does not cover
// the hint. A tree draws on itself.
wxWindow* rows_window(wxWindow* pane) {
  // The list makes its rows' window first and its header window after it.
  const wxWindowList& children = pane->GetChildren();
  return children.empty() ? pane : children.front();
}

}  // namespace

pane_hint::pane_hint(wxWindow* pane, const wxString& text)
    : surface_(rows_window(pane)), text_(text) {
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
