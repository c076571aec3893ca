#pragma once
// GTK's notebook puts the tabs that do not fit its width behind scroll arrows, and wx sizes a
// notebook by its pages alone. A sheet whose tabs are its table of contents asks instead for
// the width of its whole tab row as the toolkit lays it out, so every tab shows at the sheet's
// size and the sheet is no wider than its tabs need (an estimate of the theme's padding made
// Global Settings wider than the frame it opens over).

class wxBookCtrlBase;

namespace qr::desktop {

// Makes the row of `book`'s present tabs (or its widest page, where that is wider) the least
// width of the control; call it once the pages are added and before the dialog is laid out.
void fit_tab_row(wxBookCtrlBase& book);

}  // namespace qr::desktop
