// The folder tree of a directory section: listings in order, each folder filled in turn.

#include "plugins/legacy/path_tree.h"

#include <gtest/gtest.h>

namespace qr::legacyset {
namespace {

constexpr uint16_t folder = path_tree::named;
constexpr uint16_t file = 0;
constexpr uint16_t end = path_tree::listing_end;

TEST(PathTree, EachListingGoesIntoTheNextEmptyFolder) {
  path_tree t;
  t.start("C:\\");
  const struct {
    const char* name;
    uint16_t flags;
    const char* path;
  } steps[] = {
      {"A", folder, "C:\\"},       {"x.txt", file, "C:\\"},     {"B", folder | end, "C:\\"},
      {"a1", file, "C:\\A\\"},     {"S", folder | end, "C:\\A\\"},
      // A's own subfolder is filled before A's sibling B.
      {"s1", file | end, "C:\\A\\S\\"}, {"b1", file | end, "C:\\B\\"},
  };
  for (const auto& s : steps) {
    EXPECT_EQ(t.add(s.name, s.flags), 0) << s.name;
    EXPECT_EQ(t.path(), s.path) << s.name;
  }
  // Every folder has its entries: nothing is left to hold another listing.
  EXPECT_EQ(t.add("stray", file), 1);
  EXPECT_EQ(t.path(), "C:\\B\\");
}

TEST(PathTree, AnEmptyRootTextGivesRelativePathsAndAnUnstartedTreeTakesNothing) {
  path_tree unstarted;
  EXPECT_EQ(unstarted.add("A", folder), 1);
  path_tree t;
  t.start("");
  EXPECT_EQ(t.add("P", folder | end), 0);
  EXPECT_EQ(t.add("f", file), 0);
  EXPECT_EQ(t.path(), "P\\");
}

// Folders far down a long listing are found, and each later listing goes into the next one.
TEST(PathTree, LongListingsFillTheirFoldersInOrder) {
  path_tree t;
  t.start("C:\\");
  constexpr int files = 50000;
  for (int i = 0; i < files; ++i) ASSERT_EQ(t.add("f", file), 0);
  ASSERT_EQ(t.add("X", folder), 0);
  ASSERT_EQ(t.add("Y", folder | end), 0);
  for (const char* expected : {"C:\\X\\", "C:\\Y\\"}) {
    for (int i = 0; i < files; ++i) ASSERT_EQ(t.add("g", i + 1 == files ? file | end : file), 0);
    EXPECT_EQ(t.path(), expected);
  }
  EXPECT_EQ(t.add("stray", file), 1);
}

TEST(PathTree, NestingStopsAtItsLimit) {
  path_tree t;
  t.start("C:\\");
  int added = 0;
  while (t.add("D", folder | end) == 0 && added <= path_tree::max_depth) ++added;
  EXPECT_EQ(added, path_tree::max_depth);
}

TEST(PathTree, PathsAreBounded) {
  path_tree t(10);
  t.start("C:\\");
  for (int i = 0; i < 5; ++i) ASSERT_EQ(t.add("LONGNAME", folder | end), 0);
  EXPECT_EQ(t.path().size(), 10u);
}

}  // namespace
}  // namespace qr::legacyset
