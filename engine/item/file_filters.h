#pragma once
// The backup's filters for one file: the attribute filters of the job ("skip hidden",
// "skip read-only", "skip system"), then the file patterns: the default exclusion patterns
// (the default exclusion file and the script's extensions) exclude, and when include
// patterns are given a file must match one of them. A pattern without a '\' is matched
// against the file's name, one with a '\' against its whole path; '*' and '?' are wildcards
// and case is ignored. An empty pattern (an empty line of a pattern file) is none: it
// matches nothing, and an inclusion list of only empty ones includes every file.

#include "engine/script/job_params.h"
#include "foundation/unistr.h"

namespace qr::engine {

// True when the file at `path` with `attributes` is excluded from a backup.
bool file_excluded(const job_params& params, const unistr& path, uint32_t attributes);

}  // namespace qr::engine
