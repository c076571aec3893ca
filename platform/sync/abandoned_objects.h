#pragma once
// Named objects outlive no process that held them: whoever looks for one that only killed
// processes held finds nothing. The file behind it stays in its owner's folder until someone
// looks, though, and a program that names its objects afresh for each run (the command-line
// driver gives each run a namespace of its own) would never look again. Each program sweeps
// those leftovers from its own folder (object_folder.h) when it starts: every object, in every
// namespace, that no running process holds has its file removed. An object some process
// still holds is not touched.

#include <cstddef>

namespace qr::sync {

// The number of leftovers removed.
size_t remove_abandoned_objects();

// A program that ends without closing its objects (the service ends with _exit, since a job
// may still run) would leave their files for the next start to sweep, and nothing sweeps
// after the last stop. It gives up its named objects first: each one no other process holds
// goes with its name, as it would have at a close. Its handles stay usable until it ends.
// Never for a forked child: it shares its parent's holds.
void leave_named_objects();

}  // namespace qr::sync
