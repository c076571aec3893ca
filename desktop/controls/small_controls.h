#pragma once
// Small controls several dialogs share: a note in a chosen colour, a dialog on a tiled
// bitmap, the used/free pie of a disc, and the restore wizard's list of backup sets.

#include <wx/bitmap.h>
#include <wx/control.h>
#include <wx/dialog.h>
#include <wx/listctrl.h>
#include <wx/stattext.h>

namespace qr::desktop {

// A note in a colour of its own (the e-mail and security pages make theirs red).
class CFlashStatic : public wxStaticText {
 public:
  using wxStaticText::wxStaticText;
  // An invalid colour stands for the system's button-text colour.
  void SetTextColor(const wxColour& colour);
};

// A dialog whose background is a bitmap repeated from the top-left corner (the splash).
// Its static texts are drawn on the bitmap in the dialog's text colour.
class CBitmapDialog : public wxDialog {
 public:
  CBitmapDialog(wxWindow* parent, const wxBitmap& background, const wxString& title = "",
                const wxSize& size = wxDefaultSize, long style = wxBORDER_NONE);
  void SetTextColour(const wxColour& colour);

 private:
  void on_paint(wxPaintEvent& event);
  wxBitmap background_;
};

// Used and free space of a disc as a flat 3-D pie (pie_geometry.h).
class CPieChart : public wxControl {
 public:
  CPieChart(wxWindow* parent, wxWindowID id, const wxPoint& position = wxDefaultPosition,
            const wxSize& size = wxDefaultSize);
  // No repaint: the owner sets the colours before the percentage.
  void SetColors(const wxColour& base, const wxColour& slice);
  // 0..100 is drawn; anything else leaves the control empty.
  void SetPercent(int percent);
  int percent() const { return percent_; }

 protected:
  wxSize DoGetBestSize() const override { return wxSize(120, 80); }

 private:
  void on_paint(wxPaintEvent& event);
  int percent_ = 0;
  wxColour base_ = *wxBLUE;
  wxColour slice_ = wxColour(255, 0, 255);
};

// The restore wizard's list of backup sets: a report list with nothing of its own.
class CBackupSetListCtrl : public wxListCtrl {
 public:
  CBackupSetListCtrl(wxWindow* parent, wxWindowID id, const wxPoint& position = wxDefaultPosition,
                     const wxSize& size = wxDefaultSize)
      : wxListCtrl(parent, id, position, size, wxLC_REPORT | wxLC_SINGLE_SEL) {}
};

}  // namespace qr::desktop
