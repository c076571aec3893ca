/*
 * Checks the path rules of the tree and the rows that record_item leaves in the selection tables.
 * The path tests need no files; the others create folders through the fixture, record them as an
 * expansion would, and read the rows back with the selection lookups. Paths are recorded without
 * their trailing backslash, so the lookups use that form. Messages raised while probing a drive
 * are collected in the fixture class, where a test can compare them in order.
 */
#include "desktop/backup/tree_rows.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <vector>

#include "desktop/backup/tests/backup_fixture.h"
#include "selection/selection_codes.h"

namespace qr::desktop {
namespace {

using namespace selection;

// System State matches together with what lies below it, but Program Database only as the exact
// text. Drive and share roots have no parent, so both "C:\" and "\\srv\share" give an empty
// string.
TEST(TreeRows, PathRules) {
  EXPECT_EQ(item_kind_of("System State"), system_state_item);
  EXPECT_EQ(item_kind_of("System State\\Registry"), system_state_item);
  EXPECT_EQ(item_kind_of("Program Database"), program_database_item);
  EXPECT_EQ(item_kind_of("Program Database\\x"), ordinary_item);
  // The fixed labels are recognised as written; a folder of another case is a folder.
  EXPECT_EQ(item_kind_of("system state"), ordinary_item);
  EXPECT_EQ(item_kind_of("C:\\System State"), ordinary_item);

  const std::pair<const char*, const char*> trailing[] = {{"C:\\", "C:"},
                                                          {"C:\\a\\", "C:\\a"},
                                                          {"C:\\a", "C:\\a"},
                                                          {"\\\\srv\\share\\", "\\\\srv\\share"}};
  for (const auto& [in, out] : trailing) EXPECT_EQ(without_trailing_backslash(in), out) << in;

  const std::pair<const char*, const char*> parents[] = {{"C:\\a\\b", "C:\\a"},
                                                         {"C:\\a", "C:"},
                                                         {"C:\\", ""},
                                                         {"C:", ""},
                                                         {"\\\\srv\\share\\d", "\\\\srv\\share"},
                                                         {"\\\\srv\\share", ""},
                                                         {"System State", ""}};
  for (const auto& [in, out] : parents) EXPECT_EQ(parent_path_of(in), out) << in;
  EXPECT_EQ(leaf_of("C:\\a\\Bb\\"), "Bb");
}

class tree_rows_test : public testing::backup_fixture {
 protected:
  // Records `path` as an expansion does; the messages asked go to `shown_`.
  int record(const std::string& path, uint32_t id, int* state = nullptr) {
    item_record r;
    r.path = path;
    r.tree_item = id;
    // Retry is the answer to a box that offers it, so a drive that stays empty shows its second
    // message too.
    const int result = record_item(r, 0, [this](const probe_message& m) {
      shown_.push_back(m.id);
      return m.buttons == box_buttons::retry_cancel ? box_answer::retry : box_answer::ok;
    });
    if (state != nullptr) *state = r.state;
    return result;
  }
  static uint32_t handle_of(const std::string& path) {
    uint32_t h = 0;
    GetHTreeItem2(path.c_str(), h, 0);
    return h;
  }
  std::vector<int> shown_;
};

// The flag is 1 for exactly one entry in the folder; an empty, missing or unnamed folder gives 0.
// The process stands in an unrelated folder meanwhile, so a listing that relied on or changed the
// current folder would show up.
TEST_F(tree_rows_test, OnlyChildListsByAbsolutePathAndKeepsTheCurrentFolder) {
  make("c/one/only");
  make("c/two/a");
  make("c/two/b");
  make("c/none");
  const std::string here = make("elsewhere");
  const std::filesystem::path before = std::filesystem::current_path();
  ASSERT_EQ(::chdir(here.c_str()), 0);
  const struct {
    const char* folder;
    int flag;
  } cases[] = {{"C:\\one", 1},  {"C:\\one\\", 1},   {"C:\\two", 0},
               {"C:\\none", 0}, {"C:\\missing", 0}, {"", 0}};
  for (const auto& c : cases) EXPECT_EQ(only_child_flag(c.folder), c.flag) << c.folder;
  char cwd[4096];
  ASSERT_NE(::getcwd(cwd, sizeof cwd), nullptr);
  EXPECT_EQ(std::string(cwd), here);
  // The current folder belongs to the whole process, so it is put back for the tests that follow.
  std::filesystem::current_path(before);
}

TEST_F(tree_rows_test, DriveWithoutMediumIsProbedAndRecorded) {
  EXPECT_EQ(record("D:\\", 7), 1);
  EXPECT_EQ(shown_, (std::vector<int>{383, 384}));
  EXPECT_EQ(handle_of("D:"), 7u);
  // The drive cannot be read, yet it counts as a directory because a root path is a folder without
  // a status query.
  EXPECT_EQ(IsDirectory("D:", 0), 1);
  EXPECT_EQ(GetFileID("D:\\", 0), 0);  // recorded without its trailing backslash
  shown_.clear();
  EXPECT_EQ(record("C:\\", 8), 1);
  EXPECT_TRUE(shown_.empty());
}

// The two names differ only in case and must get separate rows with their own tree items. The
// trailing backslash on the first is dropped before recording, and the file shows that the folder
// flag comes from the real attributes.
TEST_F(tree_rows_test, FoldersThatDifferOnlyInCaseKeepTheirRows) {
  make("c/data/Photos");
  make("c/data/photos");
  write(c_ + "/data/notes.txt", "x");
  EXPECT_EQ(record("C:\\data\\Photos\\", 11), 1);
  EXPECT_EQ(record("C:\\data\\photos", 12), 1);
  EXPECT_EQ(record("C:\\data\\notes.txt", 13), 1);
  EXPECT_EQ(handle_of("C:\\data\\Photos"), 11u);
  EXPECT_EQ(handle_of("C:\\data\\photos"), 12u);
  EXPECT_NE(GetFileID("C:\\data\\Photos", 0), GetFileID("C:\\data\\photos", 0));
  EXPECT_EQ(IsDirectory("C:\\data\\photos", 0), 1);
  EXPECT_EQ(IsDirectory("C:\\data\\notes.txt", 0), 0);
  // Recording again ties the existing row to the item and adds none.
  EXPECT_EQ(record("C:\\data\\photos", 12), 0);
}

TEST_F(tree_rows_test, SpecialRows) {
  item_record root;
  root.path = "System State";
  root.special = true;
  // The root goes in before its component, whose parent is looked up below. The empty callback is
  // enough because special items are not probed.
  ASSERT_EQ(record_item(root, 0, {}), 1);
  item_record component;
  component.path = "System State\\Registry";
  component.file_ind = 0;
  component.list_item = 0;
  component.special = true;
  component.not_selectable = true;
  ASSERT_EQ(record_item(component, 0, {}), 1);
  // The state comes back through the record, so a caller can draw the box without a second lookup.
  EXPECT_EQ(component.state, check::not_selectable);
  item_record database;
  database.path = "Program Database";
  database.special = true;
  ASSERT_EQ(record_item(database, 0, {}), 1);

  int state = 0;
  ASSERT_EQ(GetCheckboxState("System State\\Registry", state, 0), 1);
  EXPECT_EQ(state, check::not_selectable);
  int parent = 0;
  ASSERT_EQ(GetParentFileID(GetFileID("System State\\Registry", 0), parent, 0), 1);
  EXPECT_EQ(parent, GetFileID("System State", 0));
}

}  // namespace
}  // namespace qr::desktop
