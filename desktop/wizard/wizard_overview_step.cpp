#include "desktop/wizard/wizard_overview_step.h"

#include "selection/qrselection.h"

namespace qr::desktop {

overview_choices overview_choices_of(const wizard_job& job, const what_context& places) {
  const WizardJobRecord& r = job.record;
  const wizard_backup_choices& c = job.choices;
  overview_choices out;
  out.job_name = r.job_name;
  out.saved_script = c.saved_script != 0;
  out.script_path = r.script_path;
  out.device_name = r.device_text;
  out.destination = r.destination;
  out.device_kind = c.device_kind;
  out.all_of_system_drive = c.all_of_system_drive != 0;
  out.system_drive = places.system_drive;
  out.all_local_drives = c.all_local_drives != 0;
  out.my_documents = c.my_documents != 0;
  out.my_documents_path = places.my_documents;
  out.manual_selection = c.manual_selection != 0;
  out.verify = r.verification != 0;
  out.backup_acl = c.backup_acl != 0;
  out.compress = r.compression != 0;
  out.virus_scan = c.virus_scan != 0;
  out.virus_action = c.virus_action;
  return out;
}

wizard_write_result save_wizard_job(wizard_job& job, wizard_script_context& context) {
  job.record.saved_script = job.choices.saved_script;
  wizard_write_result out;
  if (job.choices.saved_script || job.choices.script_written == 1) {
    out.result = 0;
    return out;
  }
  wizard_script_job written = script_job_of(job);
  out = WriteWizardJobScript(written, context);
  if (out.result != 0) return out;
  job.record.exclusions = written.exclusions;
  job.record.disaster_recovery = written.operation == wizard_dr_backup ? 1 : 0;
  selection::ClearState(0);
  job.choices.script_written = 1;
  return out;
}

}  // namespace qr::desktop
