#pragma once
// The manual selection page's rules without its tree: which of the what page's items it
// ticks for the user when it opens, and what its Next adds and refuses.

#include <string>
#include <vector>

#include "desktop/backup/job_selection.h"
#include "desktop/wizard/backup_wizard_job.h"

namespace qr::desktop {

// How the page ticks the what page's items.
enum class manual_preset {
  none,          // nothing was chosen before: the tree starts clear
  dr_items,      // the DR road alone: every item, and the job keeps them
  direct_items,  // the system drive or the local drives: every item, then the job forgets them
  my_documents,  // My Documents (with or without others): the first item only
};

manual_preset manual_preset_of(const wizard_job& job);

// Next, after the tree's selection was gathered (`chosen`): the job takes the paths and the
// selection lines; on the DR road the Windows and program folders, "System State" and
// "Program Database" follow the ticked paths. The message that keeps the page (319), or 0.
int manual_next(job_selection chosen, const std::string& dr_windows_folder,
                const std::string& program_folder, wizard_job& job);

}  // namespace qr::desktop
