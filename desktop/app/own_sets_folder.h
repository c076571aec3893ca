#pragma once
// Each member's own folder for backup sets on an installed system: "data/<user name>" in the
// program folder, beside the shared data/ every member writes, but the member's alone (0700):
// no other user makes, opens or replaces a name in it, so nothing another user put there first
// can meet a set the member writes. Where the system is not installed the user's program
// folder is the user's own already, and sets go where they always went.

#include <string>

namespace qr::desktop {

// Makes the folder when it is missing and gives its host path; "" when the program folder's
// data/ cannot be opened, or what holds the name is not a folder of the calling user's that
// only that user may write (another member's folder made first, a link): the caller then
// keeps its usual default.
std::string own_sets_folder(const std::string& program_folder);

// The default folder of disk sets as a Windows path: on an installed system the own folder
// above, or the shared data/ when another's entry holds its name; else `usual`.
std::string default_sets_folder(const std::string& usual);

}  // namespace qr::desktop
