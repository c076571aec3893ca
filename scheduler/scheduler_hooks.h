#pragma once
// Where the schedule operations reach the scheduler's threads: a change that moves a next run
// asks for the timer to be re-armed, and run-now requests of missed schedules wake the job
// runner. The threads install the hooks when they start; while none is installed the requests
// are dropped (the table holds everything the threads read when they start).

#include <functional>

namespace qr::planner {

struct scheduler_hooks {
  std::function<void()> restart;      // re-read the table and re-arm the timer
  std::function<void()> wake_runner;  // run the queued schedules now
};

// Replaces the hooks (empty functions for none).
void set_scheduler_hooks(scheduler_hooks hooks);
// Each runs its hook now, or, between begin_deferred_requests and the matching
// end_deferred_requests of the calling thread (nested), once when the outermost ends.
void request_restart();
void wake_job_runner();
void begin_deferred_requests();
void end_deferred_requests();

// The schedule change indicator that the schedule list reports: set by after-run updates,
// status changes and runs of missed schedules, never cleared in the process's life.
void set_schedule_changed();
int schedule_changed();
// Clears it: the first start of the scheduler in the process.
void clear_schedule_changed();

}  // namespace qr::planner
