/*
 * Works out which items the manual selection page ticks on opening and, on Next, moves the
 * gathered selection into the job.
 */
#include "desktop/wizard/manual_selection.h"

#include "desktop/backup/tree_texts.h"
#include "desktop/wizard/wizard_messages.h"

namespace qr::desktop {

manual_preset manual_preset_of(const wizard_job& job) {
  const wizard_backup_choices& c = job.choices;
  // The order of these tests decides mixed choices: My Documents together with all local drives
  // still gives my_documents.
  if (c.my_documents) return manual_preset::my_documents;
  if (c.all_of_system_drive || c.all_local_drives) return manual_preset::direct_items;
  if (job.record.operation == wizard_dr_backup) return manual_preset::dr_items;
  return manual_preset::none;
}

int manual_next(job_selection chosen, const std::string& dr_windows_folder,
                const std::string& program_folder, wizard_job& job) {
  WizardJobRecord& record = job.record;
  record.inclusions = std::move(chosen.inclusions);
  record.exclusions = std::move(chosen.exclusions);
  job.choices.selection_lines = std::move(chosen.lines);
  if (record.operation == wizard_dr_backup)
    for (const std::string& item :
         {dr_windows_folder, program_folder, std::string(system_state_text),
          std::string(program_database_text)})
      record.inclusions.push_back(item);
  // On the DR road four items were just appended, so this gives 0 even with nothing ticked in the
  // tree.
  return record.inclusions.empty() ? wizard_message::no_items : 0;
}

}  // namespace qr::desktop
