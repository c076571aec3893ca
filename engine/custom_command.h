#pragma once
// The job's before and after commands: shell commands the job script names, run by the job
// thread and therefore as the job's user, never with the service's rights. Their exit status
// goes into the job log; it does not change the job's outcome.

#include "foundation/unistr.h"

namespace qr::engine {

// Runs the command (the script reader keeps it in double quotes, which are taken off) and
// logs how it ended. Nothing for an empty command.
void run_custom_command(const unistr& command);

}  // namespace qr::engine
