#pragma once
// What a backup job takes from the check-box tree and list beside it (the backup view's
// SaveJob, the wizard's manual selection page): the checked children of partly selected
// folders, the checked rows of the folder the list shows when it is partly selected, then
// every path the selection database gives for the backup, with one selection line each.

#include "desktop/backup/job_selection.h"

namespace qr::desktop {

class check_shell_tree;
class check_shell_list;

job_selection gather_job_selection(const check_shell_tree& tree, const check_shell_list& list);

}  // namespace qr::desktop
