#include "desktop/controls/path_field.h"

namespace qr::desktop {

// The field scrolls to keep its insertion point in view, focused or not.
void show_path(wxTextCtrl& field, const wxString& path) {
  field.ChangeValue(path);
  field.SetInsertionPointEnd();
  if (wxString(path).Trim().IsEmpty())
    field.UnsetToolTip();
  else
    field.SetToolTip(path);
}

}  // namespace qr::desktop
