#pragma once
// A row of tabs over a stack of pages: the page of the selected tab shows, the others hide,
// and a disabled tab (drawn in the grey-text colour) cannot be entered: a click on it leaves
// the previous tab and its page in place. The pages are children of the control, made by the
// caller; the control places them below its tabs and never destroys them on its own.
// An accepted change sends wxEVT_NOTEBOOK_PAGE_CHANGED.

#include <vector>

#include <wx/bmpbndl.h>
#include <wx/bookctrl.h>
#include <wx/panel.h>

#include "desktop/controls/tab_selection.h"

namespace qr::desktop {

class CPageTabCtrl : public wxPanel {
 public:
  CPageTabCtrl(wxWindow* parent, wxWindowID id, const wxPoint& position = wxDefaultPosition,
               const wxSize& size = wxDefaultSize);

  void SetImages(const std::vector<wxBitmapBundle>& images);
  // Appends a tab for `page` (a child of this control); only the first page shows.
  int AddPage(wxWindow* page, const wxString& caption, int image = -1);
  void EnableTab(int index, bool enable);
  bool IsTabEnabled(int index) const { return tabs_.is_enabled(index); }
  // Forgets every tab; the pages stay as they are, hidden.
  void RemoveAllPages();

  int GetSelection() const { return tabs_.selected(); }
  // False (nothing changes) for a disabled or unknown tab.
  bool SetSelection(int index);
  int GetPageCount() const { return tabs_.count(); }
  wxWindow* GetPage(int index) const;
  // Where tab `index` is drawn, in client coordinates.
  wxRect TabRect(int index) const;

 protected:
  wxSize DoGetBestSize() const override;

 private:
  struct page_entry {
    wxWindow* page;
    wxString caption;
    int image;
  };
  int strip_height() const;
  void place_pages();
  void on_paint(wxPaintEvent& event);
  void on_click(wxMouseEvent& event);
  void on_key(wxKeyEvent& event);

  std::vector<page_entry> pages_;
  std::vector<wxBitmapBundle> images_;
  tab_selection tabs_;
};

}  // namespace qr::desktop
