/*
 * Checks how a link on the welcome page is turned into a command number. The part after the last
 * slash or backslash is matched without regard to case, so bare names, memory: links and file
 * paths share one lookup. 0 means the link has no command.
 */
#include "desktop/app/welcome_links.h"

#include <gtest/gtest.h>

#include "desktop/app/frame_commands.h"

namespace qr::desktop {
namespace {

// An extension spoils the match: Readme has a command, ReadMe.Html gives 0.
TEST(WelcomeLinks, LinkNamesBecomeTheirCommands) {
  struct row {
    const char* url;
    int command;
  } rows[] = {
      {"Backup", cmd::view_backup},
      {"wizard", cmd::welcome_wizard},
      {"memory:welcome/DisasterRecv", welcome_disaster_recovery},
      {"memory:welcome/Restore", cmd::view_restore},
      {"LOGS", cmd::view_logs},
      {"Schedule", cmd::view_schedule},
      {"Devices", cmd::view_device},
      {"Options", cmd::global_settings},
      {"OnlineHelp", cmd::help_finder},
      {"file:///C:\\prog\\Readme", welcome_readme},
      {"TechSupport", cmd::web_support},
      {"https://example.com/products/page.html", 0},
      {"https://example.com/products/Upgrades", cmd::web_upgrade},
      {"ReadMe.Html", 0},
      {"file:///C:\\prog\\welcome.htm", 0},
      {"Unknown", 0},
  };
  for (const row& r : rows) EXPECT_EQ(welcome_command(r.url), r.command) << r.url;
}

}  // namespace
}  // namespace qr::desktop
