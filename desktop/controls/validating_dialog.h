#pragma once
// A dialog whose fields are checked as the user leaves them: when the focus moves from a
// field to another control of the dialog (Cancel excepted), and on Enter or Tab in a field,
// Validate is asked about the field. A field that fails keeps the focus (Validate shows its
// own message), and Enter or Tab then neither presses the default button nor moves on.
// Cancel, Escape and closing the dialog never validate. OK with the mouse while a field that
// failed is still wrong is refused the same way, so a bad value is never confirmed.
// Validate answers true for ids it does not check (buttons among them).

#include <wx/dialog.h>

namespace qr::desktop {

class CValidatingDialog : public wxDialog {
 public:
  CValidatingDialog(wxWindow* parent, wxWindowID id, const wxString& title,
                    const wxPoint& position = wxDefaultPosition,
                    const wxSize& size = wxDefaultSize, long style = wxDEFAULT_DIALOG_STYLE);

 protected:
  // True when the field with that id is acceptable.
  virtual bool Validate(int control_id) = 0;

 private:
  bool Validate() override { return wxDialog::Validate(); }
  void on_child_focus(wxChildFocusEvent& event);
  void on_char_hook(wxKeyEvent& event);
  void on_ok(wxCommandEvent& event);
  bool field_fails(wxWindow* field);

  wxWindow* last_focus_ = nullptr;
  wxWindow* failed_ = nullptr;  // the field that failed last, until it passes
  bool validating_ = false;
};

}  // namespace qr::desktop
