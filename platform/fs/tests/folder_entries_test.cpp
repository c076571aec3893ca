// Listing and emptying a folder through its descriptor: what is chosen goes, folders below
// are emptied first, and a link is removed itself, never what it leads to.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/fs/folder_entries.h"
#include "platform/registry/tests/temp_folder.h"

namespace qr::fs {
namespace {

namespace fsys = std::filesystem;

class FolderEntries : public ::testing::Test {
 protected:
  void SetUp() override { root_ = dir_.path(); }
  void TearDown() override { clear(); }
  // The folder emptied, with a file, a dot-file, a pipe, a link to a file and one to a folder
  // outside it, and a folder below with a file and a folder of its own.
  void plant() {
    fsys::create_directories(root_ + "/folder/below/deeper");
    fsys::create_directories(root_ + "/outside");
    for (const char* name : {"/folder/b.txt", "/folder/.keep", "/folder/below/c.txt",
                             "/folder/below/deeper/d.txt", "/outside/kept.txt"})
      std::ofstream(root_ + name) << name;
    ASSERT_EQ(::mkfifo((root_ + "/folder/pipe").c_str(), 0600), 0);
    fsys::create_symlink(root_ + "/outside/kept.txt", root_ + "/folder/file-link");
    fsys::create_directory_symlink(root_ + "/outside", root_ + "/folder/folder-link");
    folder_ = ::open((root_ + "/folder").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(folder_, 0);
  }
  void clear() {
    if (folder_ >= 0) ::close(folder_);
    folder_ = -1;
    fsys::remove_all(root_ + "/folder");
    fsys::remove_all(root_ + "/outside");
  }
  std::vector<std::string> left() const {
    std::vector<std::string> names;
    for (const auto& e : fsys::recursive_directory_iterator(root_ + "/folder"))
      names.push_back(e.path().string().substr(root_.size() + 8));
    std::sort(names.begin(), names.end());
    return names;
  }

  qr::testing::temp_folder dir_;
  std::string root_;
  int folder_ = -1;
};

TEST_F(FolderEntries, ListsEveryNameSortedAndLeavesTheDescriptorAsItWas) {
  plant();
  const std::vector<std::string> expected = {".keep", "b.txt", "below", "file-link",
                                             "folder-link", "pipe"};
  std::vector<std::string> names;
  ASSERT_TRUE(folder_entries(folder_, names));
  EXPECT_EQ(names, expected);
  ASSERT_TRUE(folder_entries(folder_, names));  // the same again: nothing was used up
  EXPECT_EQ(names, expected);
  const int path_only = ::open((root_ + "/outside/kept.txt").c_str(), O_PATH | O_CLOEXEC);
  EXPECT_FALSE(folder_entries(path_only, names));
  ::close(path_only);
}

TEST_F(FolderEntries, RemovesWhatIsChosenAndNothingALinkLeadsTo) {
  using entry = const struct stat&;
  struct Case {
    const char* what;
    entry_choice chosen;
    std::vector<std::string> left;
  } cases[] = {
      {"regular files but dot-files",
       [](const std::string& name, entry st) { return S_ISREG(st.st_mode) && name[0] != '.'; },
       {".keep", "below", "below/c.txt", "below/deeper", "below/deeper/d.txt", "file-link",
        "folder-link", "pipe"}},
      {"all but folders", [](const std::string&, entry st) { return !S_ISDIR(st.st_mode); },
       {"below", "below/c.txt", "below/deeper", "below/deeper/d.txt"}},
      {"everything", [](const std::string&, entry) { return true; }, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    plant();
    EXPECT_TRUE(remove_entries(folder_, c.chosen));
    EXPECT_EQ(left(), c.left);
    EXPECT_TRUE(fsys::exists(root_ + "/outside/kept.txt"));
    clear();
  }
}

}  // namespace
}  // namespace qr::fs
