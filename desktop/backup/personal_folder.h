#pragma once
// The user's personal folder, which the check-box tree shows as "My Documents": the XDG
// documents folder (the variable XDG_DOCUMENTS_DIR, else its line in user-dirs.dirs under
// XDG_CONFIG_HOME or ~/.config), else the home folder. A documents folder that does not exist
// falls back to the home folder, as the XDG rules say.

#include <functional>
#include <string>
#include <string_view>

namespace qr::desktop {

// An environment lookup (null when unset), so tests can give their own.
using env_lookup = std::function<const char*(const char*)>;

// The host path of the personal folder; empty when neither it nor HOME is known.
std::string personal_folder_host(const env_lookup& env);
std::string personal_folder_host();

// The value of XDG_DOCUMENTS_DIR in the text of a user-dirs.dirs file, with "$HOME"
// expanded; empty when the file does not set it or sets it to a relative path.
std::string documents_dir_from_user_dirs(std::string_view text, std::string_view home);

// The personal folder as a Windows path (UTF-8) through the drive map; empty when no drive
// holds it.
std::string personal_folder_path();

}  // namespace qr::desktop
