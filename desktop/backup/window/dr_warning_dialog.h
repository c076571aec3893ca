#pragma once
// The "DR Backup Warning" box: asked before an untick takes an item out of a
// disaster-recovery selection. Only "&OK" answers wxID_OK; "&Cancel", Escape and the close
// box answer wxID_CANCEL.

#include <wx/window.h>

namespace qr::desktop {

inline constexpr char dr_warning_title[] = "DR Backup Warning";
inline constexpr char dr_warning_text[] =
    "Untagging this item will result in a non-DR Compliant backup.  Are you sure you want to "
    "continue?";

// Runs the box modally over `parent`.
int run_dr_warning(wxWindow* parent);

class selection_owner;

// The disaster-recovery guard after an untick in `table` by a control: when the owner's job
// is a DR backup and the table no longer holds every DR path ticked, the owner's DR box is
// cleared and the box above asks. OK keeps the untick (false). Cancel gives the owner its DR
// box back (`from_list`: the owner selects the DR paths again) and answers true after a tree
// untick, whose caller then ticks the item again.
bool keep_dr_selection(wxWindow* control, selection_owner* owner, int table, bool from_list);

}  // namespace qr::desktop
