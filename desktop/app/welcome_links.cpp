/*
 * Maps a welcome page URL to a frame command: welcome_link_name cuts a bare name out of the URL,
 * and welcome_command looks it up in a fixed table, ignoring ASCII case.
 */
#include "desktop/app/welcome_links.h"

#include "desktop/app/frame_commands.h"
#include "platform/xbase/ascii.h"

namespace qr::desktop {
namespace {

struct link {
  const char* name;
  int command;
};
constexpr link links[] = {
    {"Backup", cmd::view_backup},       {"Wizard", cmd::welcome_wizard},
    {"DisasterRecv", welcome_disaster_recovery},
    {"Restore", cmd::view_restore},     {"Logs", cmd::view_logs},
    {"Schedule", cmd::view_schedule},   {"Devices", cmd::view_device},
    {"Options", cmd::global_settings},  {"Help", cmd::help_finder},
    {"OnlineHelp", cmd::help_finder},   {"Readme", welcome_readme},
    {"TechSupport", cmd::web_support},  {"ProdWeb", cmd::web_product},
    {"Upgrades", cmd::web_upgrade},     {"Virus", cmd::web_online_center},
    {"Bugs", cmd::web_support},         {"NetStore", cmd::web_online_center},
    {"Addons", cmd::web_online_center},
};

}  // namespace

std::string welcome_link_name(std::string_view url) {
  const size_t slash = url.find_last_of('/');
  if (slash != std::string_view::npos && !xbase::ascii_iequal(url.substr(0, 4), "file"))
    return std::string(url.substr(slash + 1));
  // Reached by file URLs and by text without a slash: "about:Wizard" is cut at the colon and gives
  // "Wizard".
  const size_t cut = url.find_last_of("\\/:");
  const std::string_view file = cut == std::string_view::npos ? url : url.substr(cut + 1);
  if (file.find('.') != std::string_view::npos) return {};
  return std::string(file);
}

int welcome_command(std::string_view url) {
  const std::string name = welcome_link_name(url);
  for (const link& l : links)
    if (xbase::ascii_iequal(name, l.name)) return l.command;
  // An empty name matches no entry and also ends here. As 0 means normal navigation, no table
  // entry may carry 0 as its command.
  return 0;
}

}  // namespace qr::desktop
