#pragma once
// The options page's boxes without the page: where they start (the default options), what
// they show again when the page is entered anew (the job), and what Next stores in the job.

#include "desktop/app/options_record.h"
#include "desktop/wizard/backup_wizard_job.h"

namespace qr::desktop {

// The action radios' ids: the options sheet's skip and ignore values.
inline constexpr int virus_skip_radio = 1642, virus_ignore_radio = 1644;

struct options_boxes {
  bool verify = false;
  bool compress = false;
  bool backup_acl = false;
  bool virus_scan = false;
  int action_radio = 0;  // virus_skip_radio, virus_ignore_radio, or 0 for neither
};

options_boxes options_from_defaults(const OptionsRecord& defaults);
options_boxes options_from_job(const wizard_job& job);
void store_options(const options_boxes& boxes, wizard_job& job);

}  // namespace qr::desktop
