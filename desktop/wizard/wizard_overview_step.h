#pragma once
// The overview page's side of the wizard job: the labels it shows for the job, and its Next,
// which saves the job the pages built (a saved job picked on the what page, or one already
// written on an earlier pass, is left as it is). A failed write leaves the job unwritten, so
// the page can report it and stay.

#include <string>

#include "desktop/wizard/backup_wizard_job.h"
#include "desktop/wizard/script/wizard_overview.h"
#include "desktop/wizard/script/wizard_script.h"
#include "desktop/wizard/what_choices.h"

namespace qr::desktop {

// The page's choices for `job`; `places` name what the quick choices take (the system drive,
// the personal folder).
overview_choices overview_choices_of(const wizard_job& job, const what_context& places);

// Next: writes the job's script unless it is a saved one or is written already. On success
// the job takes what the writer changed (the DR road's exclusions, the DR flag), the backup
// table's selection state is cleared and the job counts as written; the completion page
// then finds the saved job's flag in the record.
wizard_write_result save_wizard_job(wizard_job& job, wizard_script_context& context);

}  // namespace qr::desktop
