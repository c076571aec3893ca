// The control object's disc methods. The service finds no disc writer of its own yet: the
// disc object counts no drives, every drive number is out of range, and the methods that need
// an open drive fail, so that no client is ever told a disc was written when none was.

#include <string>

#include "engine/job_state.h"
#include "service/control_interface.h"
#include "service/control_object.h"

namespace qr::host {
namespace {

// The drives the service can write with.
constexpr int32_t drive_count = 0;

bool takes_a_drive_number(const std::string& member) {
  return member == "CdGetDriveVendor" || member == "CdGetDriveLetter" ||
         member == "CdOpenDrive" || member == "CdGetDriveName";
}

bool job_running() {
  return engine::atomic_flag_of(engine::shared_job_state().JobInProgress).load() != 0;
}

}  // namespace

ipc::bus_reply control_object::disc_method(const ipc::bus_call& call) {
  if (!engine::engine_initialised()) return failure(e_fail, "The engine is not initialised.");
  if (changes_a_drive(call.member) && job_running())
    return failure(e_fail, call.member + " waits until the running job has ended.");
  if (call.member == "CdGetDriveCount") return {{drive_count}, {}};
  if (takes_a_drive_number(call.member)) {
    const int32_t drive = arg<int32_t>(call, 0);
    if (drive < 0 || drive >= drive_count)
      return failure(e_invalidarg, "There is no drive " + std::to_string(drive) + ".");
  }
  return failure(e_fail, "No disc drive is open.");
}

}  // namespace qr::host
