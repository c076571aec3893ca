#pragma once
// A read-only field that shows a path. A path longer than the field shows its end, which names
// the folder and the file (the start, a drive and the program folder, is much the same for
// every set), after an ellipsis that stands for the start: no glyph is cut at the field's edge.
// The whole path is the field's value (GetValue) and its tooltip, and shows whole while the
// field has the focus, so that it can be selected and copied.

#include <wx/textctrl.h>

namespace qr::desktop {

class path_field : public wxTextCtrl {
 public:
  path_field(wxWindow* parent, wxWindowID id, const wxPoint& position, const wxSize& size);

  void show(const wxString& path);
  // What the field shows now: the path, or its end after an ellipsis.
  wxString shown() const { return wxTextCtrl::DoGetValue(); }

 protected:
  wxString DoGetValue() const override {
    return displaying_ ? wxTextCtrl::DoGetValue() : path_;
  }

 private:
  // Shows the path as the field's width takes it: whole with the focus, else its end when it
  // is longer.
  void fit();
  // Puts `text` in the field, no change event sent, when it is not there already.
  void display(const wxString& text);
  // The width the field's text is drawn in, in pixels.
  int text_width() const;

  wxString path_;
  // While the shown text is replaced, the field's value is what it shows: the toolkit's
  // setter compares the two.
  bool displaying_ = false;
};

}  // namespace qr::desktop
