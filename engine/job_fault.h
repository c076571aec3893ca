#pragma once
// A fault that leaves a job's body (memory run out, a fault of the engine's own that throws)
// ends that job, never the service: the job's log names it and the job ends with errors, so
// that whoever waits on it learns it has ended, and the next job runs.

#include <functional>

namespace qr::engine {

// Runs `body`. When it throws, logs an error naming what was thrown, runs `end_job` (which
// ends the job as far as the body had not) and returns false.
bool run_job_body(const std::function<void()>& body, const std::function<void()>& end_job);

}  // namespace qr::engine
