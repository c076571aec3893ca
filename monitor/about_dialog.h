#pragma once
// The tray's About box (the desktop's, desktop/controls/about_box.h, with the tray's title):
// modeless and without owner, one at a time (opening it again replaces the open one), brought
// to the front; OK closes it.

namespace qr::monitor {

namespace about_dialog {
// Closes an About box that is open and opens a new one.
void open();
}  // namespace about_dialog

}  // namespace qr::monitor
