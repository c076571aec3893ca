#pragma once
// Named objects outlive no process that held them: whoever looks for one that only killed
// processes held finds nothing. The shared memory behind it stays until someone looks, though,
// and a program that names its objects afresh for each run (the command-line driver gives
// each run a namespace of its own) would never look again. Each program sweeps those
// leftovers when it starts: every object of this system, in every namespace, that no running
// process holds has its memory removed. An object some process still holds is not touched.

#include <cstddef>

namespace qr::sync {

// The number of leftovers removed.
size_t remove_abandoned_objects();

}  // namespace qr::sync
