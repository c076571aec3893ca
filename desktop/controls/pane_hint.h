#pragma once
// A short line that tells the user what to do, shown inside a pane that is empty until a
// choice elsewhere fills it (the restore view's folders and files before a set is opened).
// It is a label on the pane's drawing surface, in the greyed text colour of placeholders,
// shown only while the pane is empty, so it covers nothing the user could click.

#include <wx/stattext.h>

namespace qr::desktop {

class pane_hint {
 public:
  pane_hint(wxWindow* pane, const wxString& text);

  void show(bool shown);
  bool shown() const { return label_->IsShown(); }
  wxString text() const { return label_->GetLabel(); }
  // The window the hint stands on: the pane, or the window of a list's rows.
  wxWindow* surface() const { return surface_; }

 private:
  void place();

  wxWindow* surface_;
  wxStaticText* label_;
  wxString text_;
};

}  // namespace qr::desktop
