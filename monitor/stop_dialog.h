#pragma once
// The dialogs of the progress window's Stop: "Operation Paused" offers to resume, to stop at
// once or to finish the current file and stop; either stop is confirmed first ("Are you
// sure?"), and a No keeps the first dialog open. Closing either dialog is the safe answer:
// resume, respectively No.

#include <optional>

#include <wx/window.h>

#include "monitor/progress_model.h"

namespace qr::monitor {

// Runs the dialogs modally over `owner`: the stop mode the user confirmed, or none to resume.
std::optional<stop_mode> ask_stop_choice(wxWindow* owner);

}  // namespace qr::monitor
