#pragma once
// Where a dialog opened over another dialog goes: centred on its parent, as every dialog, but
// kept inside the program's main window where it fits there, so a tall dialog over a sheet
// that sits low does not end below the frame (or the screen) the user looks at.

class wxTopLevelWindow;

namespace qr::desktop {

// Centres `dialog` on its parent, then moves it the least that puts it inside the top-level
// window its parent belongs to (the frame) and inside the screen's work area, as far as it
// fits in them.
void centre_within_frame(wxTopLevelWindow& dialog);

}  // namespace qr::desktop
