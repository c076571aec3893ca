#include "desktop/app/chooser_folder.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <optional>
#include <string>

#include "platform/registry/tests/temp_folder.h"

namespace qr::desktop {
namespace {

// A file chooser opens in the user's home; the program folder only stands in when the home
// is no folder.
TEST(ChooserFolder, TheUsersHomeAndTheFallbackWhenThereIsNone) {
  qr::testing::temp_folder root;
  const std::string home = root.make("home"), program = root.make("program");
  const char* before = std::getenv("HOME");
  const std::optional<std::string> saved = before ? std::optional<std::string>(before) : std::nullopt;
  const struct {
    std::string home, expected;
  } cases[] = {{home, home}, {root.path() + "/gone", program}};
  for (const auto& c : cases) {
    ::setenv("HOME", c.home.c_str(), 1);
    EXPECT_EQ(chooser_folder(program), c.expected) << c.home;
  }
  if (saved) ::setenv("HOME", saved->c_str(), 1); else ::unsetenv("HOME");
}

}  // namespace
}  // namespace qr::desktop
