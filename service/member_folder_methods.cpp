// The control object's answer to a member asking for her own folder for disk sets
// (OwnSetsFolder): the service makes it below data/members, which only root writes, so no
// other member can make it first or reach into it (platform/service/member_folders.h). The
// folder is the caller's by her uid, as the bus tells it, never by a name she gives.

#include <string>

#include "platform/fs/special_folders.h"
#include "platform/service/member_folders.h"
#include "service/control_object.h"

namespace qr::host {

ipc::bus_reply control_object::own_sets_folder(const ipc::bus_call& call) {
  std::string message;
  const std::string folder =
      service::member_folder_of(fs::program_folder_host(), call.caller.uid, message);
  if (folder.empty()) return failure(e_fail, "No folder of your own for sets: " + message);
  return {{folder}, {}};
}

}  // namespace qr::host
