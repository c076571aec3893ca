#pragma once
// Where plug-in libraries may come from. A library runs inside the service with its rights,
// so only the program's own plug-in folder is searched, never the system's library path, and
// a library is loaded only when it and its folder are owned by root or by the user the
// process runs as (the service runs as root; tests run as their own user) and neither is
// writable by group or others. A symbolic link is not followed to a library elsewhere.

#include <string>

namespace qr::engine {

// The program's plug-in folder: "plugins" in the program folder.
std::string plugin_folder_host();
// The host file of a listed plug-in name ("bndosstate.dll" gives "<folder>/bndosstate.so").
std::string plugin_file_host(const std::string& folder, const std::string& listed_name);
// True when the folder and the file pass the rules above; otherwise `reason` says why.
bool plugin_file_trusted(const std::string& folder, const std::string& file, std::string& reason);

}  // namespace qr::engine
