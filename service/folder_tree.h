#pragma once
// Removing a folder tree without ever following a link: a link inside the tree is removed as
// a link, and what it points to stays untouched. Read-only files go too (removal needs only
// the folder's rights).

#include <string>

namespace qr::host {

// Removes the tree's contents and the folder itself. False when the folder could not be
// opened (a missing folder, or one reached through a link at any step of its path, which is
// left alone); what could not be removed stays.
bool remove_folder_tree(const std::string& folder);

}  // namespace qr::host
