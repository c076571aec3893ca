#pragma once
// Job keys of scheduled runs: "%08x" of a time value, the form in which the engine names a job
// (its catalogue row, folder and script copy) and the schedule tables name a schedule's next
// run.
//
// Two keys made within one second would be equal, and the tables' unique key would then
// drop the second schedule's update. So a new key is the present's, stepped a second on
// while it is not after the last key this process made or while the caller says it is in use.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace qr::planner {

inline constexpr size_t job_key_length = 8;
// The job key callers pass when a run has no job of its own (a missed run).
inline constexpr std::string_view placeholder_job_key = "zzzzzzzz";

// Eight lower-case hexadecimal digits: the only keys clients may name schedules by.
bool is_schedule_key(std::string_view key);
// The key of a time value.
std::string job_key_of(int64_t seconds);

struct job_id {
  std::string key;       // the new job key
  std::string run_date;  // "YYYYMMDDhhmmss" of `time` in local time
};

using key_in_use = std::function<bool(std::string_view key)>;

// A new job key (from the present, as above) and the run date text of `time`. Thread-safe.
job_id MakeJobId(int64_t time, const key_in_use& in_use);

}  // namespace qr::planner
