#pragma once
// A wait the user can see and cancel: a modal box with a text, a moving bar and Cancel, that
// runs a probe on a timer until the probe says it is done. The event loop runs throughout, so
// the program's windows keep answering while it waits.

#include <functional>

#include <wx/dialog.h>
#include <wx/gauge.h>
#include <wx/timer.h>

namespace qr::desktop {

class busy_wait : public wxDialog {
 public:
  // true: finished (the wait ends); false: look again after the interval.
  using probe = std::function<bool()>;

  // Probes once at once; when that does not finish, shows the box and probes every
  // `interval_ms` until a probe finishes (true) or the user cancels (false).
  static bool run(wxWindow* parent, const wxString& caption, const wxString& text, probe check,
                  int interval_ms);

 private:
  busy_wait(wxWindow* parent, const wxString& caption, const wxString& text, probe check,
            int interval_ms);
  void tick();

  probe check_;
  wxTimer timer_, pulse_;
  wxGauge* bar_ = nullptr;
};

}  // namespace qr::desktop
