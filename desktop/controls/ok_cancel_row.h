#pragma once
// The OK and Cancel buttons of a dialog that asks for something, in the toolkit's order, OK the
// default: Return presses it once the dialog lets it through.

#include <wx/sizer.h>
#include <wx/window.h>

namespace qr::desktop {

// The row, realised, with its buttons made in `dialog` (wxID_OK and wxID_CANCEL).
wxStdDialogButtonSizer* ok_cancel_row(wxWindow* dialog);

}  // namespace qr::desktop
