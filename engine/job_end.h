#pragma once
// How every job ends: its outcome in the job status, then the flags cleared and the completion
// events set, so that the host and the scheduler learn of the end.

namespace qr::engine {

// Writes status text and outcome: aborted when a stop was asked for, completed with errors
// when the job failed, completed (restart needed when system state was restored) otherwise.
void write_outcome(bool failed);

// Clears JobInProgress, the stop flags and any pause, and sets "Global\QrJobComplete" (and
// "Global\QrSchJobComplete" for a scheduled job) when the host has made them.
void signal_job_end();

}  // namespace qr::engine
