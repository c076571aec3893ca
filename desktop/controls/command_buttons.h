#pragma once
// The one look of the command buttons in the views, their dialogs and the tray's progress
// window: a shaded flat button with a 32 x 32 icon, a caption and a tooltip, never smaller than
// what it shows, laid out GNOME's way (window_spacing.h): `button_gap` pixels between neighbours
// and `window_edge` pixels from the window's edges.

#include <wx/artprov.h>
#include <wx/colour.h>
#include <wx/sizer.h>

#include <functional>
#include <vector>

#include "desktop/controls/flat_button.h"
#include "desktop/controls/window_spacing.h"

namespace qr::desktop {

// The arguments of CShadedButton::SetShade.
struct button_shade {
  int pattern = 6, granularity = 8, highlight = 10, colouring = 0;
  wxColour colour = wxColour(0, 0, 0);
};
// The views and their dialogs.
inline const button_shade view_shade{};
// The progress window's buttons, tinted toward blue.
inline const button_shade progress_shade{4, 8, 20, 5, wxColour(55, 55, 255)};

// A command button at least `at_least` (device-independent pixels) and its best size. A caption
// may carry a mnemonic ("&Stop"): the letter is underlined and Alt with it clicks the button.
CShadedButton* make_command_button(wxWindow* parent, int id, const wxString& caption,
                                   const wxArtID& art, const wxString& tip,
                                   const wxSize& at_least = wxSize(),
                                   const button_shade& shade = view_shade);

// The least size of a view's command button, 60 x 24 dialog units of `view`, in
// device-independent pixels: every view's buttons are alike.
wxSize view_button_size(wxWindow* view);

// A form view's large command button, at least view_button_size. A click, or the form's
// accelerator of the same id (a menu command, taken only while the button is enabled), runs
// `pressed`. place_command_row puts the form's buttons in their row.
CShadedButton* MakeFormButton(wxWindow* form, int id, const char* caption, const wxArtID& art,
                              const char* tip, std::function<void()> pressed);

// A row for a sizer-built window: `left` at its start, `right` at its end, `button_gap` apart.
// The caller adds the row with a `window_edge` border.
wxBoxSizer* command_button_row(const std::vector<wxWindow*>& right,
                               const std::vector<wxWindow*>& left = {});

// For a form laid out by hand: puts `buttons` in a row, the last `window_edge` from the form's
// right edge, `button_gap` below the lowest other control, and makes the form's client area end
// `window_edge` below the row.
void place_command_row(wxWindow* form, const std::vector<wxWindow*>& buttons);

}  // namespace qr::desktop
