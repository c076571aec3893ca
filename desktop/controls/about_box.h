#pragma once
// The About box the desktop program, the tray and tapeconf share: caption "About " and the
// program's title; beside an optional picture the product block in black bold Arial of 15
// pixels, below it the legal notice, a separator line and OK. Shown modally by the desktop
// and tapeconf, modelessly by the tray.

#include <wx/bmpbndl.h>
#include <wx/dialog.h>

namespace qr::desktop {

// The programs' picture beside their product block (the desktop program's and the tray's About).
wxBitmapBundle program_picture();

class about_box : public wxDialog {
 public:
  about_box(wxWindow* parent, const wxString& title, const wxString& product, const wxString& legal,
            const wxBitmapBundle& picture = wxBitmapBundle(), long style = wxDEFAULT_DIALOG_STYLE);

  wxWindow* product_label() const { return product_; }

 private:
  wxWindow* product_;
};

}  // namespace qr::desktop
