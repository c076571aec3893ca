#include "desktop/controls/path_field.h"

#include <wx/control.h>
#include <wx/dcclient.h>

#include "desktop/controls/entry_text_area.h"

namespace qr::desktop {

path_field::path_field(wxWindow* parent, wxWindowID id, const wxPoint& position,
                       const wxSize& size)
    : wxTextCtrl(parent, id, "", position, size, wxTE_READONLY) {
  // Fitted once the event has been handled: the field's size is then its toolkit's, and the
  // focus has moved.
  const auto fit_later = [this](wxEvent& e) {
    e.Skip();
    CallAfter([this] { fit(); });
  };
  Bind(wxEVT_SIZE, fit_later);
  Bind(wxEVT_SET_FOCUS, fit_later);
  Bind(wxEVT_KILL_FOCUS, fit_later);
}

void path_field::show(const wxString& path) {
  path_ = path;
  if (wxString(path).Trim().IsEmpty())
    UnsetToolTip();
  else
    SetToolTip(path);
  fit();
}

int path_field::text_width() const {
  if (const int width = entry_text_width(*this); width > 0) return width;
  // Not laid out yet: the field less its frame.
  return GetClientSize().x - GetSizeFromTextSize(0).x;
}

void path_field::fit() {
  if (HasFocus()) {
    display(path_);
    // The end names the folder: it is the part kept in view.
    SetInsertionPointEnd();
    return;
  }
  wxClientDC dc(this);
  dc.SetFont(GetFont());
  // A pixel to spare: the entry's caret stands after the last glyph.
  const int room = text_width() - 1;
  display(room > 0 && dc.GetTextExtent(path_).x > room
              ? wxControl::Ellipsize(path_, dc, wxELLIPSIZE_START, room)
              : path_);
  SetInsertionPoint(0);
}

void path_field::display(const wxString& text) {
  if (shown() == text) return;
  displaying_ = true;
  ChangeValue(text);
  displaying_ = false;
}

}  // namespace qr::desktop
