#pragma once
// Keeps the keyboard focus on a control that can take it across a change of which controls
// are enabled or shown. A control disabled while it has the focus leaves its window with
// none under GTK, and a dialog then takes no key at all, not even Escape.
//
//   {
//     focus_keeper keep(page, settings_button);
//     ... enable and disable the page's controls ...
//   }  // the focus moves on from the button if the button was disabled

#include <wx/window.h>

namespace qr::desktop {

class focus_keeper {
 public:
  // Watches `focused` (by default the control with the focus now) while it lies in
  // `within`; a window that is not there is not watched.
  explicit focus_keeper(wxWindow* within, wxWindow* focused = wxWindow::FindFocus());
  // Moves the focus from the watched control, when it can no longer take it, to the next
  // one in `within` that can (in tab order, from the top after the last).
  ~focus_keeper();
  focus_keeper(const focus_keeper&) = delete;
  focus_keeper& operator=(const focus_keeper&) = delete;

 private:
  wxWindow* within_;
  wxWindow* focused_ = nullptr;
};

}  // namespace qr::desktop
