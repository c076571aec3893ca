#pragma once
// Where each hive lives and how it is read and changed.
//
// Each hive is one text file (hive_format.h). With QR_REGISTRY_ROOT set, all four live in that
// folder (each test gets its own). Otherwise the machine-wide hives (local machine, classes
// root, users) live in /var/lib/quorkeeper/registry and the current user's in
// $XDG_CONFIG_HOME/quorkeeper/registry (default ~/.config/quorkeeper/registry). The current
// user's hive file is readable by its owner only, since it may hold the user's secrets; the
// machine-wide ones are readable by everyone, as the original registry let every user read
// the local-machine keys.
//
// A change takes the hive's lock file (an exclusive flock on "<hive>.lock"), reads the file
// afresh, applies the change, writes the whole hive to "<hive>.new", syncs it and renames it
// over the hive, then syncs the folder. A reader never takes the lock: it always sees either
// the old or the new file whole. A writer killed part-way leaves the old file and a stray
// ".new" that the next writer overwrites.
//
// Reads go through a per-process snapshot of each hive that is parsed again only when the
// file has been replaced. All functions are thread-safe.

#include <functional>
#include <memory>
#include <string>

#include "platform/registry/key_tree.h"
#include "platform/registry/reg_codes.h"

namespace qr::reg {

enum class hive { local_machine, current_user, classes_root, users };

// The hive file's path and its name (e.g. "HKEY_LOCAL_MACHINE").
std::string hive_file_path(hive h);
const char* hive_name(hive h);

// The current content of a hive (an empty tree when the file does not exist yet).
result read_hive(hive h, std::shared_ptr<const key_node>& root);

// Applies `change` to a fresh copy of the hive under its lock and stores the result when the
// change returns ok and says the tree changed.
using hive_change = std::function<result(key_node& root, bool& changed)>;
result update_hive(hive h, const hive_change& change);

namespace testing {
// Called while a hive is being written, after half of its new bytes are in "<hive>.new" and
// before the rest; a test kills the process here to show that a torn write loses nothing.
void set_mid_write_hook(void (*hook)());
}  // namespace testing

}  // namespace qr::reg
