#pragma once
// The per-user state folder (the selection tables, the desktop's own settings files and
// trace): $XDG_STATE_HOME/quorkeeper, or ~/.local/state/quorkeeper when XDG_STATE_HOME is
// unset or not absolute. What one user keeps there is nobody else's business, so the folder
// is made owner-only (0700) and refused when it belongs to another user or is not a plain
// folder; it is reached through the drive map like every folder the system names.

#include <filesystem>

namespace qr::fs {

// Makes sure the folder exists as above and gives its host path (mapped there and back
// through the drive map). False when it cannot be made, is unsafe or lies on no drive.
bool user_state_folder(std::filesystem::path& out);
// The folder as above, whether or not it can be used: for messages. Empty with no home.
std::filesystem::path user_state_folder_name();

}  // namespace qr::fs
