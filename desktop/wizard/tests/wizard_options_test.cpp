// The options page's boxes: where they start, and what Next stores in the job, for each
// virus action.
#include "desktop/wizard/wizard_options.h"

#include <gtest/gtest.h>

namespace qr::desktop {
namespace {

TEST(WizardOptions, TheBoxesStartFromTheDefaultsAndNextStoresThemInTheJob) {
  struct action_case {
    int stored;  // Virus_Action
    int radio;
    const char* action;
  } cases[] = {{virus_skip, virus_skip_radio, "skip"},
               {virus_ignore, virus_ignore_radio, "ignore"},
               {0, 0, "none"}};
  for (const action_case& c : cases) {
    OptionsRecord defaults;
    defaults.Backup_Verify = 0;
    defaults.Compress_Files = 1;
    defaults.Backup_ACL = 1;
    defaults.Virus_Enabled = 1;
    defaults.Virus_Action = c.stored;
    const options_boxes boxes = options_from_defaults(defaults);
    EXPECT_EQ(boxes.action_radio, c.radio) << c.action;
    wizard_job job;
    store_options(boxes, job);
    EXPECT_EQ(job.choices.virus_action, c.action);
    EXPECT_EQ(job.choices.virus_enable, 'Y');
    EXPECT_EQ(job.record.verification, 0);
    EXPECT_EQ(job.record.compression, 1);
    EXPECT_EQ(job.choices.backup_acl, 1);
    // Entered again, the page shows what the job holds.
    const options_boxes again = options_from_job(job);
    EXPECT_EQ(again.action_radio, c.radio);
    EXPECT_TRUE(again.virus_scan);
    EXPECT_FALSE(again.verify);
  }
}

}  // namespace
}  // namespace qr::desktop
