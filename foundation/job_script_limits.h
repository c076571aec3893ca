#pragma once
// How large a job script may be: far above any job the desktop programs write (the backup
// view opens job files of up to 16 MiB), low enough that no member's file can make the
// service, which reads every member's scripts, run out of memory. A script beyond either limit
// is refused before its job runs, and the job's reader keeps to them too. A script must be
// whole: one cut short would otherwise run with what it still held (part of its selection).

#include <cstddef>
#include <cstdint>

#include "foundation/xml_doc.h"

namespace qr {

inline constexpr xml_limits job_script_limits{uint64_t(64) << 20, size_t(1) << 20, true};

}  // namespace qr
