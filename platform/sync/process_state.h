#pragma once
// Whether a process still runs, for tables in shared memory that record their users by
// process id. A process that has ended but was not yet reaped by its parent counts as ended.

#include <cstdint>

namespace qr::sync {

bool process_running(int32_t pid);
int32_t current_process_id();

}  // namespace qr::sync
