#pragma once
// The welcome page's links are command names, not addresses: "Backup", "Wizard", "Logs" ...
// A link is taken apart as the page's browser reports it, and a known name becomes the frame
// command it stands for (the navigation is then cancelled); anything else navigates as usual.

#include <string>
#include <string_view>

namespace qr::desktop {

// Commands of the welcome page that the frame's menus do not carry.
inline constexpr int welcome_disaster_recovery = -1;  // the wizard without its opening page
inline constexpr int welcome_readme = -2;             // ReadMe.Html of the program folder

// The link name of a URL: after its last "/" for a URL that has one and is no file URL;
// otherwise the file part of the path, or empty when that part has an extension (an ordinary
// page).
std::string welcome_link_name(std::string_view url);

// The frame command (frame_commands.h) or welcome_* action of a URL; 0 to navigate normally.
int welcome_command(std::string_view url);

}  // namespace qr::desktop
