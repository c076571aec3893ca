#pragma once
// Ending a program from outside (SIGTERM at a logout) while a modal dialog is up. A modal
// dialog runs a loop of its own that ending the main loop does not end, and a frame destroyed
// beneath it is used again when the dialog returns into the frame's code: the dialogs are
// closed first, each as its close box would, and the program ends once none is left.

namespace qr::desktop {

// Closes every modal dialog that is open (as Cancel where its close is refused); whether
// there was one. Call again at the next turn of the loop until it answers false: a dialog's
// close may open another.
bool close_modal_dialogs();

}  // namespace qr::desktop
