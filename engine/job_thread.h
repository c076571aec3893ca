#pragma once
// The job thread: one per job, started by QrJobStart. It takes the requesting user's identity
// before it touches any file, names and starts the job log, runs the dispatcher, removes the
// job's script copy, ends the log, and then mails or prints the log as the script asked.
//
// A job whose identity handle finds no identity, or whose identity cannot be taken, is refused
// with an error in its log and never runs with the service's rights. The next job is admitted
// once the script copy is gone and the log has ended; mailing and printing work on the job's
// own copy of its settings and may overlap the next job.

namespace qr::engine {

// Starts the job thread for the job QrJobStart has just admitted.
void start_job_thread();

// Waits until every job thread of this process has ended, notices included.
void wait_for_job_threads();

}  // namespace qr::engine
