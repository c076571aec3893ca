#pragma once
// The job runner's batch: runs the queued and run-now schedules, one at a time, until none is
// left. Each run waits for the engine to be free, copies the schedule's script next to the
// service (the run copy, owned by the schedule's owner), starts the job as that owner,
// waits for its end, stores its result and moves the schedule on to its next run.
//
// A run that cannot start for a reason of its own (script missing or unreadable, owner
// unknown) is recorded aborted with a log row and the batch goes on; a run the engine
// refuses goes back to the queue for the next batch.

#include <cstdint>

#include "platform/sync/event.h"
#include "scheduler/engine_control.h"

namespace qr::planner {

struct runner_context {
  engine_control* engine = nullptr;
  sync::event* stop = nullptr;            // set: leave at the next wait
  sync::event* job_done = nullptr;        // "Global\QrJobComplete" (may be closed)
  sync::event* schedule_done = nullptr;   // "Global\QrSchJobComplete" (may be closed)
  uint32_t recheck_ms = 2000;
};

enum class batch_end {
  queue_empty,
  start_refused,  // a run went back to the queue: try again later
  stopping,
};

batch_end run_queued_jobs(const runner_context& context);

}  // namespace qr::planner
