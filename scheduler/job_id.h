#pragma once
// Job keys of scheduled runs: made of a time value as the engine makes its own
// (foundation/job_key.h), the form in which the schedule tables name a schedule's next run.
//
// Two keys made within one second would be equal, and the tables' unique key would then
// drop the second schedule's update. So a new key is the present's, stepped a second on
// while it is not after the last key this process made or while the caller says it is in use.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "foundation/job_key.h"

namespace qr::planner {

struct job_id {
  std::string key;       // the new job key
  std::string run_date;  // "YYYYMMDDhhmmss" of `time` in local time
};

using key_in_use = std::function<bool(std::string_view key)>;

// A new job key (from the present, as above) and the run date text of `time`. Thread-safe.
job_id MakeJobId(int64_t time, const key_in_use& in_use);

}  // namespace qr::planner
