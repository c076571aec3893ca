#pragma once
// Runs the admitted job on the job thread: reads the job parameters from the job script, opens
// the catalogue for the job, writes the heading, runs the job's operations with the before
// and after commands around them, writes the totals, cleans up, decides the outcome and
// signals the job's end (outcome, flags, completion events).

#include <string>

namespace qr::engine {

void run_dispatcher();

// The job's title by its activity ("Backup", "Scheduled Backup with Verify", ...), the same for
// a job file run from the command line ("command_backup"); empty for an activity the engine
// does not name.
std::string job_title(const std::string& activity, const std::string& operation);

}  // namespace qr::engine
