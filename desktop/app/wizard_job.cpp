#include "desktop/app/wizard_job.h"

namespace qr::desktop {

void ResetWizardJob(WizardJobRecord& job, const OptionsRecord& defaults) {
  WizardJobRecord fresh;
  fresh.compression = defaults.Compress_Files;
  fresh.verification = defaults.Backup_Verify;
  fresh.kept_flags = job.kept_flags;
  fresh.kept_values = job.kept_values;
  fresh.backup_type = defaults.Backup_Type;
  fresh.restore_place = defaults.Restore_Place;
  fresh.restore_tmp_loc = defaults.Restore_Tmp_Loc;
  fresh.restore.original_location = defaults.Restore_Place != restore_to_temporary;
  fresh.restore.temporary_folder = defaults.Restore_Tmp_Loc;
  // The owned items go last to first, as the pages that hold pointers to them expect.
  for (auto* items : {&job.first_items, &job.second_items})
    while (!items->empty()) items->pop_back();
  job = std::move(fresh);
}

}  // namespace qr::desktop
