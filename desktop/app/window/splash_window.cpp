#include "desktop/app/window/splash_window.h"

#include <wx/app.h>
#include <wx/dcmemory.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include "desktop/app/desktop_texts.h"

namespace qr::desktop {
namespace {

constexpr int splash_width = 420, splash_height = 200;

// One column of the background, repeated across: a deep blue that lightens downwards.
wxBitmap background(int height) {
  wxBitmap column(1, height);
  wxMemoryDC dc(column);
  dc.GradientFillLinear(wxRect(0, 0, 1, height), wxColour(16, 40, 96), wxColour(48, 96, 168),
                        wxSOUTH);
  dc.SelectObject(wxNullBitmap);
  return column;
}

}  // namespace

splash_window::splash_window()
    : CBitmapDialog(nullptr, background(splash_height), "", wxSize(splash_width, splash_height),
                    wxBORDER_SIMPLE | wxDIALOG_NO_PARENT) {
  auto* name = new wxStaticText(this, wxID_ANY, app_title);
  name->SetFont(wxFontInfo(22).Bold());
  auto* version =
      new wxStaticText(this, splash_id::version, std::string("Version ") + version_text);
  status_ = new wxStaticText(this, splash_id::status, "", wxDefaultPosition, wxDefaultSize,
                             wxST_NO_AUTORESIZE);
  auto* column = new wxBoxSizer(wxVERTICAL);
  column->Add(name, 0, wxLEFT | wxTOP, 24);
  column->Add(version, 0, wxLEFT | wxTOP, 24);
  column->AddStretchSpacer();
  column->Add(status_, 0, wxEXPAND | wxALL, 24);
  SetSizer(column);
  SetTextColour(*wxWHITE);
}

void splash_window::show_status(const std::string& text) {
  status_->SetLabel(wxString::FromUTF8(text));
  if (!IsShown()) {
    Show();
    // The toolkit sizes a window without a frame to its contents as it maps it: its size is
    // given again, whatever the texts would need.
    SetClientSize(wxSize(splash_width, splash_height));
    CentreOnScreen();
  }
  Refresh();
  Update();
  // Lets the display map and paint the window before the next, possibly slow, step.
  if (wxTheApp != nullptr) wxTheApp->Yield(true);
}

}  // namespace qr::desktop
