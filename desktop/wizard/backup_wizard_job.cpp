/*
 * Keeps one job for the whole program, resets it between runs and flattens its record and choices
 * into a wizard_script_job.
 */
#include "desktop/wizard/backup_wizard_job.h"

namespace qr::desktop {

wizard_job& current_wizard_job() {
  // Built on the first call; later calls return the same object.
  static wizard_job job;
  return job;
}

void reset_wizard_job(wizard_job& job, const OptionsRecord& defaults) {
  ResetWizardJob(job.record, defaults);
  // Brings back the member defaults: virus_enable is 'N' again and selection_lines is empty.
  job.choices = {};
}

// virus_button and flags such as all_local_drives are not passed on.
wizard_script_job script_job_of(const wizard_job& job) {
  wizard_script_job out;
  out.operation = job.record.operation;
  out.inclusions = job.record.inclusions;
  out.exclusions = job.record.exclusions;
  out.verify = job.record.verification;
  out.compress = job.record.compression;
  out.virus_scan = job.choices.virus_scan;
  out.virus_enable = job.choices.virus_enable;
  out.virus_action = job.choices.virus_action;
  out.backup_acl = job.choices.backup_acl;
  out.job_name = job.record.job_name;
  out.device_kind = job.choices.device_kind;
  out.device_name = job.record.device_text;
  out.destination = job.record.destination;
  out.script_path = job.record.script_path;
  out.selection_lines = job.choices.selection_lines;
  return out;
}

}  // namespace qr::desktop
