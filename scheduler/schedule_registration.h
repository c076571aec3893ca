#pragma once
// Who registered a schedule, and what its script was then. A schedule's runs are the jobs of
// the user who registered it, never of whoever owns the script file when it runs: a member
// who may replace the script (by a hard link to a file of root's that the group may write,
// say) would otherwise choose the user a run takes. So the record says whose the runs are,
// and a script whose owner, kind or number of names is not what it was at registration is
// refused.
//
// The records live in the machine-wide registry (root's own folder, which no member may
// write), one key per schedule named by its REC_ID, never in SCHEDULE.DBF, which the users'
// group may write. They follow the row: made in the same hold of the schedule store as the
// row is added or changed, moved when a run gives the row its next key, dropped with the row.

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "scheduler/planner_api.h"

namespace qr::planner {

// What identifies a registered script file, and whether others than its owner may write it
// (then what runs is not its owner's alone to decide: such a script is neither registered nor
// run).
struct script_facts {
  uint32_t owner = 0;
  uint32_t type = 0;   // st_mode & S_IFMT
  uint32_t links = 0;  // st_nlink
  bool others_write = false;
  bool same_file_as(const script_facts& other) const {
    return owner == other.owner && type == other.type && links == other.links;
  }
};

struct schedule_registration {
  uint32_t user = 0;  // whose jobs the runs are
  script_facts script;
    // The script's Windows path as the row holds it (SCRIPT_PTH, which members may rewrite).
  std::string script_path;
};

// Opens a schedule's script (a Windows path) for reading with no symbolic link at any step
// below its drive's folder, never blocking (a named pipe or a device is refused at once),
// and only when it is a regular file. The descriptor and its facts, or -1 and why not (a
// sentence naming the file).
QR_PLANNER_API int open_schedule_script(std::string_view windows_path, script_facts& facts,
                                        std::string& why);

// While one lives, the schedule this thread adds, or whose values it changes, is recorded as
// `registration` (the service's schedule requests make one for their caller). A row added
// with none has no record, and its runs are refused.
class QR_PLANNER_API registering {
 public:
  explicit registering(const schedule_registration& registration);
  ~registering();
  registering(const registering&) = delete;
  registering& operator=(const registering&) = delete;
};

// The record of the schedule `rec_id`, if any.
QR_PLANNER_API std::optional<schedule_registration> find_registration(std::string_view rec_id);

// Internal: the store's lock held.
// Records the pending registration of this thread for `rec_id`, whose row names `script`:
// true when it was recorded or none is pending, false when the registry refused the record.
bool record_pending_registration(std::string_view rec_id, std::string_view script);
// Whether this thread has a pending registration.
bool registration_pending();
void forget_registration(std::string_view rec_id);
// The row's key changed from `from` to `to`: the record follows it.
void move_registration(std::string_view from, std::string_view to);

}  // namespace qr::planner
