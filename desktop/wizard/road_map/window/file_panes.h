#pragma once
// The folder tree and file list side by side, as the wizard's backup selection page and
// restore items page show them: sized so that the list's four columns (name, size, type,
// modified) show whole at the wizard's first size, the tree beside it as wide as a folder
// pane needs.

#include <wx/sizer.h>
#include <wx/window.h>

namespace qr::desktop {

// The two panes in a row, the tree left, at least `height` device-independent pixels high.
// Widths are in dialog units, which follow the page's font as the columns' texts do. Extra
// width goes mostly to the list, whose columns are the ones that ask for it.
wxSizer* make_file_panes(wxWindow* page, wxWindow* tree, wxWindow* list, int height);

}  // namespace qr::desktop
