#pragma once
// The welcome view: welcome.htm of the program folder when there is one, else the built-in
// page with its pictures served from memory. Its links are command names (welcome_links.h),
// run through the frame; other links navigate in the page as usual.

#include <wx/html/htmlwin.h>

#include "desktop/app/window/main_view.h"

namespace qr::desktop {

class welcome_page : public wxHtmlWindow, public main_view {
 public:
  welcome_page(wxWindow* parent, wxWindowID id);

  void view_shown() override { load(); }

 private:
  void load();
  void OnLinkClicked(const wxHtmlLinkInfo& link) override;
};

wxWindow* make_welcome_page(wxWindow* parent, wxWindowID id);

// The built-in page: one row per command, each with a picture of its own.
wxString built_in_welcome_page();

}  // namespace qr::desktop
