// The walk ahead of the scan: files in the scan's order across folders, each folder listed
// once, the held listings bounded, and a scan that goes its own way still served; the same
// whether the walk lists on its own thread or on a lister thread ahead of it.
#include <gtest/gtest.h>

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "engine/scan/listing_walk.h"
#include "foundation/unistr.h"
#include "platform/fs/file_attributes.h"

namespace qr::engine {
namespace {

file_info entry(const std::string& name, uint32_t attributes = 0) {
  file_info info;
  info.set_name(unistr(name.c_str()).view());
  info.attributes = attributes;
  return info;
}

// A tree of folders by path; a folder not in it cannot be listed. Listed from any thread.
class fake_tree {
 public:
  void add(const std::string& folder, std::vector<file_info> entries) {
    folders_[folder] = std::move(entries);
  }
  listing_walk::listing list(const std::string& folder) {
    std::lock_guard<std::mutex> lock(mutex_);
    ++listed_[folder];
    const auto found = folders_.find(folder);
    if (found == folders_.end()) return nullptr;
    return std::make_shared<const folder_listing>(folder_listing{found->second, {}});
  }
  int times_listed(const std::string& folder) const {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto found = listed_.find(folder);
    return found == listed_.end() ? 0 : found->second;
  }

 private:
  std::map<std::string, std::vector<file_info>> folders_;
  mutable std::mutex mutex_;
  std::map<std::string, int> listed_;
};

constexpr uint32_t folder = fs::attr_directory;

class ListingWalk : public ::testing::TestWithParam<listing_walk::listed_on> {
 protected:
  ListingWalk()
      : walk_([this](const std::string& path) { return tree_.list(path); },
              [this](const std::string& path, const file_info&) { return path != skipped_; },
              GetParam()) {}

  // The scan's own walk: its files in order, each reached as the scan hands it out, with the
  // walk run as far ahead as it goes after each.
  void scan(const std::string& path, std::vector<std::string>& reached,
            std::vector<std::string>& walked) {
    const listing_walk::listing entries = walk_.listing_of(path);
    if (!entries) return;
    for (const file_info& info : entries->entries) {
      if (listing_walk::is_folder(info)) continue;
      walk_.file_reached();
      reached.push_back(path + "\\" + unistr(info.name_view()).str());
      std::string file;
      const file_info* found = nullptr;
      while (walk_.next_file(file, found)) walked.push_back(file);
      EXPECT_TRUE(walk_.ahead_of_scan()) << reached.back();
    }
    for (const file_info& info : entries->entries) {
      const std::string inner = path + "\\" + unistr(info.name_view()).str();
      if (listing_walk::is_folder(info) && inner != skipped_) scan(inner, reached, walked);
    }
  }

  fake_tree tree_;
  std::string skipped_;
  listing_walk walk_;
};

TEST_P(ListingWalk, WalksFilesInTheScansOrderAndListsEachFolderOnce) {
  // Files before folders whatever the listing's order; a folder with no files; a link to a
  // folder is a file; a folder the scan does not enter; one that cannot be listed.
  tree_.add("C:\\T", {entry("a", folder), entry("f1"), entry("b", folder), entry("f2"),
                      entry("link", folder | fs::attr_reparse_point), entry("skip", folder),
                      entry("gone", folder)});
  tree_.add("C:\\T\\a", {entry("empty", folder), entry("a1"), entry("a2")});
  tree_.add("C:\\T\\a\\empty", {});
  tree_.add("C:\\T\\b", {entry("b1")});
  tree_.add("C:\\T\\skip", {entry("never")});
  skipped_ = "C:\\T\\skip";

  std::vector<std::string> reached;
  std::vector<std::string> walked;
  scan("C:\\T", reached, walked);
  const std::vector<std::string> order = {"C:\\T\\f1",   "C:\\T\\f2",   "C:\\T\\link",
                                          "C:\\T\\a\\a1", "C:\\T\\a\\a2", "C:\\T\\b\\b1"};
  EXPECT_EQ(reached, order);
  EXPECT_EQ(walked, order);
  for (const char* path : {"C:\\T", "C:\\T\\a", "C:\\T\\a\\empty", "C:\\T\\b", "C:\\T\\gone"})
    EXPECT_EQ(tree_.times_listed(path), 1) << path;
  EXPECT_EQ(tree_.times_listed("C:\\T\\skip"), 0);
}

TEST_P(ListingWalk, HoldsBoundedListingsAheadOfTheScan) {
  // Many folders of one file each: the walk stops once it holds its bound of listings, and
  // goes on as the scan takes them.
  std::vector<file_info> folders;
  const size_t count = listing_walk::entries_ahead + 100;
  for (size_t i = 0; i < count; ++i) {
    const std::string name = "d" + std::to_string(i);
    folders.push_back(entry(name, folder));
    tree_.add("C:\\T\\" + name, {entry("f")});
  }
  tree_.add("C:\\T", folders);
  ASSERT_TRUE(walk_.listing_of("C:\\T"));
  std::string file;
  const file_info* found = nullptr;
  size_t walked = 0;
  while (walk_.next_file(file, found)) ++walked;
  EXPECT_EQ(walked, listing_walk::entries_ahead);
  // A lister thread runs on past the walk by its own bound at most.
  const size_t listed_past =
      GetParam() == listing_walk::listed_on::own_thread ? background_lister::entries_ahead : 0;
  EXPECT_EQ(tree_.times_listed("C:\\T\\d" + std::to_string(walked + listed_past)), 0);

  ASSERT_TRUE(walk_.listing_of("C:\\T\\d0"));
  walk_.file_reached();
  EXPECT_TRUE(walk_.next_file(file, found));
  EXPECT_EQ(file, "C:\\T\\d" + std::to_string(walked) + "\\f");
}

TEST_P(ListingWalk, AScanThatGoesItsOwnWayIsServedAndWalkedOnFrom) {
  tree_.add("C:\\T", {entry("a", folder), entry("b", folder)});
  tree_.add("C:\\T\\a", {entry("a1")});
  tree_.add("C:\\T\\b", {entry("b1"), entry("c", folder)});
  tree_.add("C:\\T\\b\\c", {entry("c1")});
  tree_.add("C:\\U", {entry("u1")});
  ASSERT_TRUE(walk_.listing_of("C:\\T"));
  std::string file;
  const file_info* found = nullptr;
  ASSERT_TRUE(walk_.next_file(file, found));
  EXPECT_EQ(file, "C:\\T\\a\\a1");

  // The scan leaves "a" out and goes on to "b", which the walk lists when asked for it.
  const listing_walk::listing b = walk_.listing_of("C:\\T\\b");
  ASSERT_TRUE(b);
  EXPECT_EQ(b->entries.size(), 2u);
  EXPECT_EQ(tree_.times_listed("C:\\T\\b"), 1);
  ASSERT_TRUE(walk_.next_file(file, found));
  EXPECT_EQ(file, "C:\\T\\b\\b1");
  ASSERT_TRUE(walk_.next_file(file, found));
  EXPECT_EQ(file, "C:\\T\\b\\c\\c1");
  EXPECT_FALSE(walk_.next_file(file, found));

  // A root the walk never came to (the next inclusion): listed now, and walked on from.
  ASSERT_TRUE(walk_.listing_of("C:\\U"));
  walk_.file_reached();
  EXPECT_FALSE(walk_.ahead_of_scan());
  ASSERT_TRUE(walk_.next_file(file, found));
  EXPECT_EQ(file, "C:\\U\\u1");
  EXPECT_TRUE(walk_.ahead_of_scan());
  EXPECT_FALSE(walk_.listing_of("C:\\Nowhere"));
}

INSTANTIATE_TEST_SUITE_P(ListedOn, ListingWalk,
                         ::testing::Values(listing_walk::listed_on::walks_thread,
                                           listing_walk::listed_on::own_thread));

}  // namespace
}  // namespace qr::engine
