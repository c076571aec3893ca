#include "desktop/app/print_file.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>
#include <optional>
#include <string>

#include "platform/registry/tests/temp_folder.h"

namespace qr::desktop {
namespace {

// A failed print to a file names the file and why it cannot be written; a failure with no
// such cause keeps the plain text.
TEST(PrintFile, AFailureNamesTheFileAndWhyItCannotBeWritten) {
  qr::testing::temp_folder root;
  const std::string folder = root.make("out");
  std::ofstream(root.path() + "/plain") << "a file, not a folder";
  root.make("out/taken.pdf");
  const struct {
    std::string file, expected;
  } cases[] = {
      {root.path() + "/gone/output.pdf", "The backup view could not be printed to " +
                                             root.path() +
                                             "/gone/output.pdf: No such file or directory."},
      {root.path() + "/plain/output.pdf", "The backup view could not be printed to " +
                                              root.path() + "/plain/output.pdf: Not a directory."},
      {folder + "/taken.pdf",
       "The backup view could not be printed to " + folder + "/taken.pdf: Is a directory."},
      {folder + "/output.pdf", "The backup view could not be printed."},
      {"", "The backup view could not be printed."},
  };
  for (const auto& c : cases) EXPECT_EQ(print_failure_text("backup view", c.file), c.expected);
}

// The file offered is in the user's home, never the working folder (the program folder).
TEST(PrintFile, TheFileOfferedIsInTheUsersHome) {
  qr::testing::temp_folder root;
  const std::string home = root.make("home");
  const char* before = std::getenv("HOME");
  const std::optional<std::string> saved = before ? std::optional<std::string>(before) : std::nullopt;
  const struct {
    std::string home, expected;
  } cases[] = {{home, home + "/output.pdf"}, {home + "/", home + "/output.pdf"}};
  for (const auto& c : cases) {
    ::setenv("HOME", c.home.c_str(), 1);
    EXPECT_EQ(print_default_file(), c.expected) << c.home;
  }
  if (saved) ::setenv("HOME", saved->c_str(), 1); else ::unsetenv("HOME");
}

}  // namespace
}  // namespace qr::desktop
