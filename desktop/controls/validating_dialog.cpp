#include "desktop/controls/validating_dialog.h"

namespace qr::desktop {

CValidatingDialog::CValidatingDialog(wxWindow* parent, wxWindowID id, const wxString& title,
                                     const wxPoint& position, const wxSize& size, long style)
    : wxDialog(parent, id, title, position, size, style) {
  Bind(wxEVT_CHILD_FOCUS, &CValidatingDialog::on_child_focus, this);
  Bind(wxEVT_CHAR_HOOK, &CValidatingDialog::on_char_hook, this);
  Bind(wxEVT_BUTTON, &CValidatingDialog::on_ok, this, wxID_OK);
}

bool CValidatingDialog::field_fails(wxWindow* field) {
  if (!field || field == this || validating_) return false;
  // Validate may show a message box, which moves the focus again.
  validating_ = true;
  const bool fails = !Validate(field->GetId());
  validating_ = false;
  if (fails) {
    failed_ = field;
  } else if (failed_ == field) {
    failed_ = nullptr;
  }
  return fails;
}

void CValidatingDialog::on_ok(wxCommandEvent& event) {
  if (failed_ && field_fails(failed_)) {
    failed_->SetFocus();
    return;
  }
  event.Skip();
}

void CValidatingDialog::on_child_focus(wxChildFocusEvent& event) {
  event.Skip();
  wxWindow* now = wxWindow::FindFocus();
  if (!now || validating_) return;
  wxWindow* left = last_focus_;
  last_focus_ = now;
  if (!left || left == now || now->GetId() == wxID_CANCEL) return;
  // Only a move inside this dialog: the focus leaving for a message box is not a leave.
  if (wxGetTopLevelParent(now) != this || wxGetTopLevelParent(left) != this) return;
  if (field_fails(left)) {
    last_focus_ = left;
    CallAfter([this, left] {
      // The field may have gone with its dialog.
      if (FindWindow(left->GetId()) == left) left->SetFocus();
    });
  }
}

void CValidatingDialog::on_char_hook(wxKeyEvent& event) {
  const int key = event.GetKeyCode();
  if (key != WXK_RETURN && key != WXK_NUMPAD_ENTER && key != WXK_TAB) {
    event.Skip();
    return;
  }
  wxWindow* focused = wxWindow::FindFocus();
  if (!focused || wxGetTopLevelParent(focused) != this || focused->GetId() == wxID_CANCEL) {
    event.Skip();
    return;
  }
  if (field_fails(focused)) return;  // the key goes no further
  // The field was accepted as it is: leaving it now is no second leave.
  last_focus_ = nullptr;
  event.Skip();
}

}  // namespace qr::desktop
