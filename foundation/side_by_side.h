#pragma once
// run_side_by_side: runs independent steps on several threads at once, for work that mostly
// waits on the file system (status reads, attribute writes), where one thread leaves the disk
// and the other cores idle. Each step runs exactly once; the call returns when all have run.
// Few steps run on the calling thread alone: starting threads would cost more than it saves.

#include <cstddef>
#include <functional>

namespace qr {

// Steps 0 to count-1; at most one thread per core, and one per `least_per_thread` steps.
void run_side_by_side(size_t count, const std::function<void(size_t)>& step,
                      size_t least_per_thread = 32);

}  // namespace qr
