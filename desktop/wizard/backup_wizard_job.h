#pragma once
// The job the wizard builds, one per program: the program's wizard job record
// (desktop/app/wizard_job.h: road, paths, job name, device, destination, script path, the
// restore fields) and the backup road's choices the record has no field for. Every page reads
// and writes this one object; the overview's writer takes it as a wizard_script_job.

#include <string>
#include <vector>

#include "desktop/app/options_record.h"
#include "desktop/app/wizard_job.h"
#include "desktop/wizard/script/wizard_script.h"

namespace qr::desktop {

struct wizard_backup_choices {
  int virus_button = 0;  // the options page's checked action radio (its id), 0 none
  int virus_scan = 0;
  char virus_enable = 'N';
  std::string virus_action;  // "skip", "ignore" or "none"
  int backup_acl = 0;
  int device_kind = 0;
  int all_of_system_drive = 0;
  int all_local_drives = 0;
  int my_documents = 0;
  int manual_selection = 0;
  int saved_script = 0;
  int script_written = 0;
  std::vector<std::string> selection_lines;  // the selection list written beside the job
};

// Where the record's fields stand for the wizard: operation, inclusions, exclusions,
// compression, verification, job_name, device_text (the device list's entry),
// destination, script_path; disaster_recovery is the writer's.
struct wizard_job {
  WizardJobRecord record;
  wizard_backup_choices choices;
};

// The program's one wizard job.
wizard_job& current_wizard_job();

// Clears the job for a new run (the record by ResetWizardJob, the choices to their start).
void reset_wizard_job(wizard_job& job, const OptionsRecord& defaults);

// The fields the writer reads.
wizard_script_job script_job_of(const wizard_job& job);

}  // namespace qr::desktop
