#pragma once
// What a job leaves behind when the service ends in its middle: the job's run copy
// "<key>.xml" in the program folder and its file index folder "Data/<key>", which the engine
// removes when a job ends normally. At start-up no job runs, so a run copy belongs to no job,
// and a job folder that no row of the job table names belongs to no set. A partial set file
// stays: the job's log names it.

#include <string>

namespace qr::host {

// Removes the run copies and the job folders without a job row. When the job table cannot be
// read no job folder is removed.
void remove_crash_litter(const std::string& home);

}  // namespace qr::host
