#include "scheduler/job_id.h"

#include <mutex>

#include "scheduler/planner_clock.h"
#include "scheduler/schedule_time.h"

namespace qr::planner {
namespace {

std::mutex issue_lock;
uint32_t last_issued = 0;
bool issued_any = false;

// Keys taken in a row before giving up looking for a free one; no table holds that many
// keys of adjacent seconds.
constexpr int max_steps = 100000;

}  // namespace

job_id MakeJobId(int64_t time, const key_in_use& in_use) {
  const std::lock_guard<std::mutex> hold(issue_lock);
  uint32_t candidate = static_cast<uint32_t>(now());
  if (issued_any && candidate <= last_issued) candidate = last_issued + 1;
  for (int step = 0; step < max_steps && in_use && in_use(job_key_of(candidate)); ++step)
    ++candidate;
  last_issued = candidate;
  issued_any = true;
  return {job_key_of(candidate), run_date_text(time)};
}

}  // namespace qr::planner
