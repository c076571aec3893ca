#pragma once
// Each member's own folder for backup sets on an installed system: "data/members/<user name>"
// in the program folder, the member's alone (0700). Only the service makes names in
// data/members, and it makes a member's folder on her own request over the bus: no other
// member can make it first or reach into it. Where the system is not installed the user's
// program folder is the user's own already, and sets go where they always went.

#include <string>

namespace qr::desktop {

// The folder's host path as the service answers it (made when missing); "" when the service
// cannot be reached or refuses (what holds the name is not the member's own): the caller then
// keeps its usual default.
std::string own_sets_folder();

// The default folder of disk sets as a Windows path: on an installed system the own folder
// above, or the shared data/ when the service gives none; else `usual`.
std::string default_sets_folder(const std::string& usual);

}  // namespace qr::desktop
