/*
 * Checks how the personal folder is chosen and which items the shell namespace yields for the
 * desktop, the drives, the network shares and a plain directory. The first test feeds user-dirs
 * text straight to the parser, while the others create folders through the shared fixture, whose
 * c/ directory appears as drive C:. An item from one listing is passed back to children() for the
 * next level, so the indexes used rest on the order asserted just before.
 */
#include "desktop/backup/shell_namespace.h"

#include <gtest/gtest.h>

#include "desktop/backup/personal_folder.h"
#include "desktop/backup/tests/backup_fixture.h"

namespace qr::desktop {
namespace {

using testing::backup_fixture;

std::vector<std::string> texts(const std::vector<shell_item>& items) {
  std::vector<std::string> out;
  for (const shell_item& i : items) out.push_back(i.text);
  return out;
}
std::vector<std::string> paths(const std::vector<shell_item>& items) {
  std::vector<std::string> out;
  for (const shell_item& i : items) out.push_back(i.parsing_name);
  return out;
}

// An empty result means no usable entry. "$HOME" is replaced by the home passed in, so
// "$HOME/Docs" gives /home/ann/Docs, and a carriage return at the line's end must not reach the
// path.
TEST(PersonalFolder, UserDirsLines) {
  const struct {
    const char* text;
    const char* expected;
  } cases[] = {
      {"XDG_DOCUMENTS_DIR=\"$HOME/Docs\"\n", "/home/ann/Docs"},
      {"# comment\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\r\nXDG_DOCUMENTS_DIR=\"/srv/docs\"\r\n",
       "/srv/docs"},
      {"XDG_DOCUMENTS_DIR=\"Docs\"\n", ""},    // relative: not allowed by the format
      {"XDG_DOCUMENTS_DIR=$HOME/Docs\n", ""},  // unquoted
      {"  XDG_DOCUMENTS_DIR=\"$HOME\"", "/home/ann"},
      {"", ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(documents_dir_from_user_dirs(c.text, "/home/ann"), c.expected) << c.text;
}

class shell_test : public backup_fixture {};

TEST_F(shell_test, PersonalFolderChoice) {
  const std::string docs = make("c/home/ann/Dokumente");
  auto env_with = [&](const char* documents) {
    // `documents` is captured by value because the returned lambda outlives the call of env_with.
    return [this, documents](const char* name) -> const char* {
      if (std::string(name) == "HOME") return home_.c_str();
      if (std::string(name) == "XDG_DOCUMENTS_DIR") return documents;
      return ::getenv(name);
    };
  };
  EXPECT_EQ(personal_folder_host(env_with(docs.c_str())), docs);
  EXPECT_EQ(personal_folder_host(env_with("/nowhere/at/all")), home_);  // missing: home
  EXPECT_EQ(personal_folder_host(env_with(nullptr)), home_);
  // Written only now, since the null case above needs a configuration without an entry to fall
  // back to home.
  write(root_.path() + "/c/config/user-dirs.dirs", "XDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n");
  EXPECT_EQ(personal_folder_host(env_with(nullptr)), docs);
  EXPECT_EQ(personal_folder_path(), "C:\\home\\ann\\Dokumente");
}

TEST_F(shell_test, DesktopAndMyComputer) {
  shell_namespace shell;
  const std::vector<shell_item> desktop = shell.desktop_items();
  ASSERT_EQ(texts(desktop), (std::vector<std::string>{"My Computer", "My Documents"}));
  // No documents folder is set up in this test, so My Documents falls back to the home folder.
  EXPECT_EQ(desktop[1].parsing_name, "C:\\home\\ann");
  EXPECT_FALSE(desktop[0].file_system());
  const std::vector<shell_item> drives = shell.children(desktop[0]);
  EXPECT_EQ(texts(drives),
            (std::vector<std::string>{"Local Disk (C:)", "USB (D:)", "CD Drive (E:)"}));
  EXPECT_EQ(paths(drives), (std::vector<std::string>{"C:\\", "D:\\", "E:\\"}));
  // A drive without its medium has no folders to show.
  EXPECT_TRUE(shell.children(drives[1]).empty());

  // The same shell object is asked again after the remapping, so its desktop list has to follow
  // the current drive map and not one kept from its construction.
  map_drives(true);
  const std::vector<shell_item> with_share = shell.desktop_items();
  ASSERT_EQ(with_share.size(), 3u);
  EXPECT_EQ(with_share[2].text, "My Network Places");
  const std::vector<shell_item> shares = shell.children(with_share[2]);
  EXPECT_EQ(texts(shares), std::vector<std::string>{"share on srv"});
  EXPECT_EQ(paths(shares), std::vector<std::string>{"\\\\srv\\share"});
}

TEST_F(shell_test, FoldersWithoutLinksAndWithCase) {
  make("c/data/Project");
  make("c/data/project");
  make("c/data/sub");
  write(c_ + "/data/file.txt", "x");
  // Links are left out whatever they point to: a folder beside them, a file, or "/", which would
  // lead out of the drive.
  std::filesystem::create_directory_symlink(c_ + "/data/sub", c_ + "/data/link");
  std::filesystem::create_symlink(c_ + "/data/file.txt", c_ + "/data/filelink");
  std::filesystem::create_directory_symlink("/", c_ + "/data/escape");
  shell_namespace shell;
  const std::vector<shell_item> folders = shell.folders_of("C:\\data");
  EXPECT_EQ(texts(folders), (std::vector<std::string>{"Project", "project", "sub"}));
  EXPECT_EQ(paths(folders),
            (std::vector<std::string>{"C:\\data\\Project", "C:\\data\\project", "C:\\data\\sub"}));
  // The same from a root with its trailing backslash.
  EXPECT_EQ(texts(shell.folders_of("C:\\")),
            (std::vector<std::string>{"config", "data", "home", "state"}));
  EXPECT_TRUE(shell.folders_of("C:\\missing").empty());
}

}  // namespace
}  // namespace qr::desktop
