#pragma once
// Printing a job log with the configured print command (default "lp"), started with an
// argument vector, never through a shell, as the job's user when the job had one.

#include <string>
#include <vector>

#include "platform/security/identity.h"

namespace qr::engine {

// The print command's words from the settings (the default when none is set).
std::vector<std::string> print_command();

// Runs the print command with the log's host path as its last argument and waits for it.
// The command's exit status, or -1 when it could not be started.
int print_job_log(const std::string& log_path, const sec::identity* as_user);

}  // namespace qr::engine
