#pragma once
// The look a job script gets before its job is admitted: the service takes any member's run
// copy, so one that could not be a job script (too large, too many nodes, not XML) is refused
// at once, with a reason, rather than read into memory by the job.
// The limits are foundation/job_script_limits.h's.

#include <string>

#include "foundation/job_script_limits.h"

namespace qr::engine {

enum class script_verdict { ok, too_large, too_many_nodes, not_xml, unreadable };

// Reads the script from `fd` (an open file, read from its start) and judges it.
script_verdict check_job_script(int fd);
// What a refusal tells the user about the script at `path`: "" for ok.
std::string script_verdict_text(script_verdict verdict, const std::string& path);

}  // namespace qr::engine
