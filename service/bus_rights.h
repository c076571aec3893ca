#pragma once
// Who may call each method of the control interface, and on what, in one table that every
// method asks. A row names a method (and, for a method whose actions are ruled apart, the
// action), the group of the system a caller must belong to for the call at all (root belongs
// to each), and what of some user's the call acts on. For each kind of object one rule says
// who besides its owner may act on it: nobody, an administrator, or, for sets and the media
// that hold them, the rule engine/set_rights.h gives for the row's use. The service finds an
// object's owner in its own records, never in anything a member may write, and asks the table;
// whoever the table refuses is answered AccessDenied, with what she would need.
//
// The group is asked once a call arrives, and the owner of the running job too, since neither
// needs the call's arguments; a method that finds its object in its arguments (a schedule, a
// set, a log) asks the table of that object's owner before it does anything to it.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/set_rights.h"
#include "platform/security/identity.h"

namespace qr::host {

using engine::caller_roles;

// The group a method is open to (platform/security/groups.h); root belongs to each.
enum class open_to { users, operators, administrators };

// What of some user's a call acts on.
enum class object_kind {
  nothing,          // nothing of a user's: the service's state, the drives, her own connection
  running_job,      // the job that runs, or ran last: its user's
  schedule,         // a schedule: the user's who registered it
  schedule_script,  // the script a schedule runs: the schedule's user's own, and no one else's
  schedule_log,     // the schedules' history: no user's
  set_rows,         // the catalogue rows of sets, and the media rows that name them
  set_columns,      // a set's key, date, names and paths: no user's to change
  job_log,          // a job log: the user's whose job wrote it
  disc_sets,        // the sets on the disc in the drive
  sets_asked,       // the sets a caller names: she hears which of them are hers to take back
  prompt,           // a job's prompt: the user's the service asked
  named_file,       // what the caller names: opened with her own rights, so its modes decide
  own_folder,       // the caller's own folder for sets, made by her uid
};

struct bus_right {
  std::string_view method;
  std::string_view action;  // "" for the whole method
  open_to callers;
  object_kind object;
  std::string_view act;  // what a refusal says she may not do: "stop it"
};

// Every row, the methods in their interface's order, the actions of one method together.
std::span<const bus_right> bus_rights();
// The row of `method` (its first, for a method whose actions are ruled apart: each of them is
// open to the same group); null for a method the table does not name, which nobody may call.
const bus_right* bus_right_of(std::string_view method, std::string_view action = "");

caller_roles roles_of(const sec::identity& caller);

// Whether the caller's groups open the method to her.
bool may_call(const bus_right& right, const caller_roles& caller);
// Why not, as a refusal says it, naming the group she would need.
std::string call_refusal(const bus_right& right, uint32_t uid);

// Whether the caller may act as the row says on objects whose owners are `owners`, one for
// each object the call touches (nullopt: one that is no user's, or whose user no record
// names). A call that touches nothing acts on nothing of anyone's.
bool may_touch(const bus_right& right, const caller_roles& caller,
               const std::vector<std::optional<uint32_t>>& owners);
// Whether the caller may act so on anyone's, whoever owns it.
bool may_touch_anyones(const bus_right& right, const caller_roles& caller);
// What a refusal of may_touch says: "Only the job's owner or an administrator may stop it."
std::string touch_refusal(const bus_right& right);

// Whether the row's object is sets (or the media that hold them), ruled by engine/set_rights.h.
bool rules_sets(const bus_right& right);
// For such a row, why the caller may not act on the sets `sets` lying on `where`, as
// engine/set_rights.h says it: "" when she may.
std::string set_refusal(const bus_right& right, const caller_roles& caller,
                        const std::vector<engine::owned_set>& sets, std::string_view where);
// Whether the row answers with only what the caller may touch, refusing her nothing.
bool leaves_out(const bus_right& right);

}  // namespace qr::host
