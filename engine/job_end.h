#pragma once
// How every job ends: its outcome in the job status, then the flags cleared and the completion
// events set, so that the host and the scheduler learn of the end.

namespace qr::engine {

// Writes status text and outcome: aborted when a stop was asked for, completed with errors
// when the job failed, completed (restart needed when system state was restored) otherwise.
void write_outcome(bool failed);

// The status of a job that never began its work, since its script was refused (missing,
// unreadable, cut short, beyond the limits): its log says which.
inline constexpr char script_refused_status[] =
    "Not run: its job script could not be used; the job's log says why";

// Writes the status text of a job that did not run, with the outcome "completed with errors",
// so that whoever waits on the job learns it has ended and that it did nothing.
void write_not_run(const char* status_text);

// Whether the running job's outcome has been written since it was admitted.
bool outcome_written();

// Called once the job's log is whole (its messages merged, its summary written), so that
// whoever reads the log on the job's end reads all of it.
// Clears JobInProgress, the stop flags and any pause, and sets "Global\QrJobComplete" (and
// "Global\QrSchJobComplete" for a scheduled job) when the host has made them.
// Also counts the end in JobsEnded and sets the manual-reset "Global\QrJobEnded".
void signal_job_end();

// A job is admitted: "Global\QrJobEnded" is reset (made when missing).
void announce_job_start();

}  // namespace qr::engine
