#pragma once
// Whether a modal dialog or message box of this program is open: the schedule view's change
// poll waits while one is, so that no reload runs under a dialog that acts on the rows.

namespace qr::desktop::schedule {

// Starts counting (once per process; later calls do nothing).
void watch_modal_dialogs();
bool modal_dialog_open();

}  // namespace qr::desktop::schedule
