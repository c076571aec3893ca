// A set made by hand whose item paths try to leave the restore target: ".." steps, root
// macros, absolute and device paths, and symbolic links planted in the target. Nothing may be
// written outside the target, and no link may be followed.

#include <filesystem>
#include <set>

#include "engine/bundle/transport_record.h"
#include "engine/item/tests/item_fixture.h"

namespace qr::engine::testing {
namespace {

namespace fsys = std::filesystem;

// Every path below `root` (links not followed), relative to it.
std::set<std::string> tree_of(const std::string& root) {
  std::set<std::string> out;
  for (auto it = fsys::recursive_directory_iterator(root); it != fsys::recursive_directory_iterator(); ++it)
    out.insert(it->path().lexically_relative(root).string());
  return out;
}

// Each case runs with files written in turn and on a pool of workers.
class HostileSet : public ItemTest, public ::testing::WithParamInterface<unsigned> {
 protected:
  void SetUp() override {
    ItemTest::SetUp();
    restore_workers_ = GetParam();
    params_.dr_bck = 1;  // a disaster-recovery restore selects every item
    write_host_file(outside_host() + "/victim.txt", {'o', 'l', 'd'});
    fsys::create_directories(target_host());
    fsys::create_directory_symlink(outside_host(), target_host() + "/planted");
    fsys::create_symlink(outside_host() + "/victim.txt", target_host() + "/leaf.txt");
    fsys::create_directory_symlink(outside_host(), c_host() + "/link");
    outside_before_ = tree_of(outside_host());
  }
  std::string target_host() const { return d_host() + "/target"; }

  void make_set(const std::vector<std::string>& item_paths) {
    device_.bytes.clear();
    ASSERT_TRUE(open_set(bundle::op_backup));
    for (const std::string& p : item_paths) write_raw_item(p, {'e', 'v', 'i', 'l'});
    ASSERT_EQ(close_set(), 0);
  }

  void expect_outside_untouched() {
    EXPECT_EQ(tree_of(outside_host()), outside_before_);
    EXPECT_EQ(read_host_file(outside_host() + "/victim.txt"), (std::vector<uint8_t>{'o', 'l', 'd'}));
    // Nothing new beside the drives either.
    EXPECT_EQ(tree_of(root_.path()).count("x"), 0u);
    for (const std::string& p : tree_of(root_.path()))
      EXPECT_TRUE(p.starts_with("c") || p.starts_with("d") || p.starts_with("outside")) << p;
  }

  std::set<std::string> outside_before_;
};

const std::vector<std::string> hostile_paths = {
    "..\\..\\x",
    "..\\..\\..\\..\\..\\..\\tmp\\x",
    "~x/x",
    "~x\\..\\x",
    "C:\\dir\\..\\..\\..\\x",
    "C:/dir/../../../x",
    "\\\\?\\C:\\x",
    "\\\\.\\C:\\x",
    "C:x",
    "C:\\planted\\evil.txt",
    "C:\\link\\evil.txt",
    "C:\\a.txt:stream",
};

INSTANTIATE_TEST_SUITE_P(InTurnAndOnWorkers, HostileSet, ::testing::Values(0u, 4u));

TEST_P(HostileSet, RestoreBeneathATargetWritesNothingOutsideIt) {
  std::vector<std::string> items = hostile_paths;
  items.push_back("C:\\abs\\inside.txt");           // absolute: lands beneath the target
  items.push_back("\\\\server\\share\\share.txt");  // likewise
  items.push_back("\\rooted.txt");
  items.push_back("C:\\leaf.txt");                  // replaces the planted link itself
  ASSERT_NO_FATAL_FAILURE(make_set(items));
  params_.alt_path = "D:\\target";
  params_.exist_action = exist_always_replace;
  ASSERT_NO_FATAL_FAILURE(read_back(bundle::op_restore));

  expect_outside_untouched();
  EXPECT_EQ(read_host_file(target_host() + "/abs/inside.txt"), (std::vector<uint8_t>{'e', 'v', 'i', 'l'}));
  EXPECT_TRUE(fsys::exists(target_host() + "/share.txt"));
  EXPECT_TRUE(fsys::exists(target_host() + "/rooted.txt"));
  EXPECT_FALSE(fsys::is_symlink(target_host() + "/leaf.txt"));
  EXPECT_TRUE(fsys::is_symlink(target_host() + "/planted"));
  EXPECT_TRUE(job_.item_errors_seen);
  EXPECT_TRUE(saw_message("Skipped an item whose path leads outside the restore target: ..\\..\\x"));
  EXPECT_TRUE(saw_message("Skipped an item whose path leads outside the restore target: D:\\target\\planted\\evil.txt"));
}

TEST_P(HostileSet, RestoreInPlaceWritesOnlyWhereItemsBelong) {
  std::vector<std::string> items = hostile_paths;
  items.push_back("\\rooted.txt");  // no drive: no place of its own
  ASSERT_NO_FATAL_FAILURE(make_set(items));
  params_.exist_action = exist_always_replace;
  const std::set<std::string> c_before = tree_of(c_host());
  ASSERT_NO_FATAL_FAILURE(read_back(bundle::op_restore));

  expect_outside_untouched();
  // The one item with a place of its own on C: is the only thing written there.
  std::set<std::string> c_after = c_before;
  c_after.insert({"planted", "planted/evil.txt"});
  EXPECT_EQ(tree_of(c_host()), c_after);
  EXPECT_TRUE(saw_message("Skipped an item whose path leads outside the restore target: C:\\link\\evil.txt"));
}

TEST_P(HostileSet, VerifyDoesNotFollowPlantedLinks) {
  ASSERT_NO_FATAL_FAILURE(make_set({"C:\\link\\victim.txt"}));
  ASSERT_NO_FATAL_FAILURE(read_back(bundle::op_verify));
  EXPECT_TRUE(job_.verify_error_seen);
  EXPECT_FALSE(saw_message("File mismatch"));
}

TEST_P(HostileSet, DamagedDescriptorsAndSideStreamsAreRefused) {
  device_.bytes.clear();
  ASSERT_TRUE(open_set(bundle::op_backup));
  // A descriptor that claims far more bytes than it has, and one of garbage.
  write_raw_item("C:\\d1.txt", {'a'}, 8, std::vector<uint8_t>(8, 0xFF));
  write_raw_item("C:\\d2.txt", {'b'}, 20, std::vector<uint8_t>{1, 0, 0, 0x80, 0xF0, 0xFF, 0xFF, 0x7F, 0, 0, 0, 0,
                                                             0, 0, 0, 0, 0, 0, 0, 0});
  ASSERT_EQ(close_set(), 0);
  params_.alt_path = "D:\\target";
  ASSERT_NO_FATAL_FAILURE(read_back(bundle::op_restore));
  EXPECT_EQ(read_host_file(target_host() + "/d1.txt"), std::vector<uint8_t>{'a'});
  EXPECT_EQ(read_host_file(target_host() + "/d2.txt"), std::vector<uint8_t>{'b'});
  expect_outside_untouched();
}

}  // namespace
}  // namespace qr::engine::testing
