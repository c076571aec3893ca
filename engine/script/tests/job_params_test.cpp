/*
 * Changes a sample of job parameters, resets the structure and checks two groups: fields that must
 * return to their defaults, many of them not zero, and fields that must keep their values.
 */
#include "engine/script/job_params.h"

#include <gtest/gtest.h>

namespace qr::engine {
namespace {

TEST(JobParams, ResetRestoresEveryDefaultButKeepsTheUnresetFields) {
  job_params params;
  params.log_write_opt = 0;
  params.chunk = 7;
  params.timeout = 1;
  params.start_seq = 4;
  params.inclusions.push_back("C:\\Data");
  // A high index shows that the reset reaches well into the table, not just its first entries.
  params.span_media_table[499] = 3;
  params.burn_cancel = true;
  params.direct_restore = true;
  params.fcnt = 12;
  params.bcnt = 34;
  reset_job_parameters(params);
  EXPECT_EQ(params.log_write_opt, 3);
  EXPECT_EQ(params.log_notify_opt, 3);
  EXPECT_EQ(params.chunk, 2000);
  EXPECT_EQ(params.timeout, 30);
  EXPECT_EQ(params.start_seq, -1);
  EXPECT_EQ(params.start_offset, -1);
  EXPECT_EQ(params.bkp_acl, -1);
  EXPECT_EQ(params.restore_acl, -1);
  EXPECT_EQ(params.max_media_seq, -1);
  EXPECT_TRUE(params.compress_files);
  EXPECT_TRUE(params.skip_infected);
  EXPECT_TRUE(params.inclusions.empty());
  EXPECT_EQ(params.span_media_table[499], 0);
  EXPECT_FALSE(params.burn_cancel);
  // This flag and the two counts below survive the reset, so a caller that reuses the structure
  // still finds the old values.
  EXPECT_TRUE(params.direct_restore);
  EXPECT_EQ(params.fcnt, 12);
  EXPECT_EQ(params.bcnt, 34);
}

}  // namespace
}  // namespace qr::engine
