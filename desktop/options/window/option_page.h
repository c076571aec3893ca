#pragma once
// One page of the options sheet. The sheet calls load() when the page is first shown,
// leave() when the user leaves it (false keeps the user there), store() on OK for every page
// that was shown, and cancel() on Cancel for the same pages.

#include <wx/panel.h>

#include "desktop/controls/window_spacing.h"
#include "desktop/options/window/option_session.h"

namespace qr::desktop::options {

class option_page : public wxPanel {
 public:
  option_page(wxWindow* parent, const option_session& session)
      : wxPanel(parent, wxID_ANY), session_(session) {}

  virtual wxString title() const = 0;
  virtual void load() = 0;
  virtual bool leave() { return true; }
  virtual void store() = 0;
  virtual void cancel() {}

  // Loads the page once, when it is first shown.
  void show_first_time() {
    if (shown_) return;
    shown_ = true;
    load();
  }
  bool was_shown() const { return shown_; }

 protected:
  // The page's rows take the inner border of every dialog (window_spacing.h).
  void set_page_rows(wxSizer* rows) { SetSizer(within_window_edge(this, rows)); }

  const option_session& session_;

 private:
  bool shown_ = false;
};

}  // namespace qr::desktop::options
