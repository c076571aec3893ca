#pragma once
// run_side_by_side: runs independent steps on several threads at once, for work that mostly
// waits on the file system (status reads, attribute writes), where one thread leaves the disk
// and the other cores idle. Each step runs exactly once; the call returns when all have run
// and no other thread still holds `step`. Few steps run on the calling thread alone: waking
// helpers would cost more than it saves.
//
// The helpers are kept from one call to the next by the calling thread (a job thread calls
// this once per listed folder: starting and joining threads each time cost more than the
// status reads themselves). They belong to that thread alone, have its user, groups and
// capabilities whenever they run its steps, and are joined when it ends. A call made from
// inside a step runs its steps on the thread that makes it.

#include <cstddef>
#include <functional>

namespace qr {

// Steps 0 to count-1; at most one thread per core, and one per `least_per_thread` steps.
// A step that throws on the calling thread ends the call once the helpers have stopped; a
// step run by a helper must not throw.
void run_side_by_side(size_t count, const std::function<void(size_t)>& step,
                      size_t least_per_thread = 32);

}  // namespace qr
