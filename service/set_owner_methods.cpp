// The control object's answer to a desktop asking which of the sets it lists the caller may
// take back from a shared device (SetsToTakeBack). The record of each set's user is root's
// (engine/job_owners.h), which no member reads; the service answers from it for the caller
// only, as the table rules (service/bus_rights.h), and says nothing of whose the other sets
// are.

#include <sstream>
#include <string>
#include <vector>

#include "control/control_client.h"
#include "engine/set_rights.h"
#include "foundation/job_key.h"
#include "service/bus_rights.h"
#include "service/control_object.h"

namespace qr::host {

ipc::bus_reply control_object::sets_to_take_back(const ipc::bus_call& call) {
  std::istringstream asked(arg<std::string>(call, 0));
  std::vector<std::string> keys;
  for (std::string key; asked >> key;) {
    if (keys.size() == control::client::max_sets_asked)
      return failure(e_invalidarg, "SetsToTakeBack takes at most " +
                                       std::to_string(control::client::max_sets_asked) +
                                       " keys a call.");
    if (is_job_key(key, job_key_form::record)) keys.push_back(key);
  }
  const bus_right& right = *bus_right_of(call.member);
  const caller_roles roles = roles_of(call.caller);
  const bool anyones = may_touch_anyones(right, roles);
  std::string takeable;
  for (const std::string& key : keys) {
    if (!anyones && !may_touch(right, roles, {engine::recorded_set(key).owner})) continue;
    if (!takeable.empty()) takeable += ' ';
    takeable += key;
  }
  return {{takeable}, {}};
}

}  // namespace qr::host
