#pragma once
// Listing and emptying a folder through a descriptor the caller holds. The folders emptied
// this way (job folders, the staging folder, trees below the program folder) lie where others
// may make names, so nothing here goes by path: each entry is looked at where it stands,
// without following a link (a link is removed itself, never what it leads to), and a folder
// below is entered only when it is one.

#include <sys/stat.h>

#include <functional>
#include <string>
#include <vector>

namespace qr::fs {

// The names in the folder open as `folder` (but "." and ".."), sorted, listed through a
// descriptor of their own: `folder` is left as it was. False when it cannot be listed.
bool folder_entries(int folder, std::vector<std::string>& names);

// Whether an entry is removed, from its name and what stands there (never followed).
using entry_choice = std::function<bool(const std::string& name, const struct stat& entry)>;

// Removes each entry of the folder open as `folder` that `chosen` picks. A folder picked is
// emptied the same way first, then removed when nothing is left in it. False when `folder`
// cannot be listed.
bool remove_entries(int folder, const entry_choice& chosen);

}  // namespace qr::fs
