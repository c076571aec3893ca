#pragma once
// The check-box tree and file list as a pair over the backup table, as the backup view and the
// wizard's manual selection page hold them: set up together, and read together for what a
// job takes.

#include "desktop/backup/job_selection.h"

class wxWindow;

namespace qr::desktop {

class check_shell_tree;
class check_shell_list;

// Puts both on the backup table (table 0) with the engine's plug-ins and the DR folders,
// pairs them, and makes `owner` the window that hears of every click and toggle in both
// (selection_owner.h).
void pair_backup_controls(check_shell_tree& tree, check_shell_list& list, wxWindow* owner);

// What a job takes: the checked children of partly selected folders, the checked rows of the
// folder the list shows when it is partly selected, then every path the selection database
// gives for the backup, with one selection line each.
job_selection gather_job_selection(const check_shell_tree& tree, const check_shell_list& list);

}  // namespace qr::desktop
