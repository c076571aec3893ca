// The disc methods leave the drives alone while a job runs: the job may be writing to one.

#include <gtest/gtest.h>

#include "engine/job_state.h"
#include "engine/tests/engine_fixture.h"
#include "service/control_interface.h"
#include "service/control_object.h"

namespace qr::host {
namespace {

class DiscGuard : public engine::testing::engine_test {};

ipc::bus_call root_call(const std::string& member, std::vector<ipc::bus_value> args) {
  ipc::bus_call c;
  c.interface = control_interface;
  c.member = member;
  c.sender = ":1.20";
  c.args = std::move(args);
  return c;
}

TEST_F(DiscGuard, DriveChangesWaitForTheRunningJob) {
  control_object control(nullptr);
  const std::pair<std::string, std::vector<ipc::bus_value>> changes[] = {
      {"CdOpenDrive", {int32_t(0)}}, {"CdEraseDisc", {}}, {"CdWriteCD", {std::string("v")}},
      {"CdEject", {}},               {"CdLoad", {}},      {"CdClearIsoImage", {}},
      {"CdEraseDiscFull", {}}};
  auto job = engine::atomic_flag_of(engine::shared_job_state().JobInProgress);
  job.store(1);
  for (const auto& [member, args] : changes) {
    const ipc::bus_reply r = control.call(root_call(member, args));
    ASSERT_TRUE(r.error) << member;
    EXPECT_NE(r.error->message.find("running job"), std::string::npos) << member;
  }
  // Reading the drive count changes nothing and goes on.
  EXPECT_FALSE(control.call(root_call("CdGetDriveCount", {})).error);
  job.store(0);
  for (const auto& [member, args] : changes) {
    const ipc::bus_reply r = control.call(root_call(member, args));
    EXPECT_TRUE(!r.error || r.error->message.find("running job") == std::string::npos) << member;
  }
}

}  // namespace
}  // namespace qr::host
