#pragma once
// The job's before and after commands: shell commands the job script names, run as the job's
// user (the user's whole identity, never the service's rights). What they print and their
// exit status go into the job log; they do not change the job's outcome.

#include "foundation/unistr.h"

namespace qr::engine {

// Runs the command (the script reader keeps it in double quotes, which are taken off) and
// logs how it ended. Nothing for an empty command.
void run_custom_command(const unistr& command);

}  // namespace qr::engine
