#pragma once
// The timer thread's passes over the schedule table. Each takes the store's lock for its own
// run only, so the thread holds no table while it sleeps.

#include <cstdint>
#include <optional>

namespace qr::planner {

// The first pass after the service started: waiting or queued rows whose run passed more than
// a minute ago are recorded missed and moved on; rows a crash left running or with an
// unrecorded result are moved on as interrupted (or dropped when their schedule has another
// waiting row); the dropped rows are deleted and the schedules renumbered.
void mark_missed_and_interrupted();

struct waiting_pass {
  bool due = false;                    // rows are queued for the job runner
  std::optional<int64_t> next;         // the instant of the earliest run still ahead
  int unreadable = 0;                  // waiting rows whose next run cannot be read (skipped)
};

// Queues every waiting row whose run has come and finds the earliest run ahead. A row whose
// next run cannot be read is never due and is left as it is.
waiting_pass queue_due_schedules();

}  // namespace qr::planner
