#include "desktop/wizard/wizard_options.h"

namespace qr::desktop {

options_boxes options_from_defaults(const OptionsRecord& defaults) {
  options_boxes boxes;
  boxes.verify = defaults.Backup_Verify != 0;
  boxes.compress = defaults.Compress_Files != 0;
  boxes.backup_acl = defaults.Backup_ACL != 0;
  boxes.virus_scan = defaults.Virus_Enabled != 0;
  boxes.action_radio = defaults.Virus_Action == virus_skip     ? virus_skip_radio
                       : defaults.Virus_Action == virus_ignore ? virus_ignore_radio
                                                               : 0;
  return boxes;
}

options_boxes options_from_job(const wizard_job& job) {
  options_boxes boxes;
  boxes.verify = job.record.verification != 0;
  boxes.compress = job.record.compression != 0;
  boxes.backup_acl = job.choices.backup_acl != 0;
  boxes.virus_scan = job.choices.virus_scan != 0;
  boxes.action_radio = job.choices.virus_button;
  return boxes;
}

void store_options(const options_boxes& boxes, wizard_job& job) {
  job.record.verification = boxes.verify;
  job.record.compression = boxes.compress;
  job.choices.virus_scan = boxes.virus_scan;
  job.choices.virus_button = boxes.action_radio;
  job.choices.virus_enable = boxes.virus_scan ? 'Y' : 'N';
  job.choices.virus_action = boxes.action_radio == virus_skip_radio     ? "skip"
                             : boxes.action_radio == virus_ignore_radio ? "ignore"
                                                                        : "none";
  job.choices.backup_acl = boxes.backup_acl;
}

}  // namespace qr::desktop
