/*
 * Checks the include and exclude lists of a backup selection and the rules that keep them
 * consistent. A table runs one operation per case on a new set and compares the return value, both
 * lists and the number of calls to the owner. A second test covers questions about ancestors, bulk
 * removals and drive roots. In these cases paths that differ only in case are different paths.
 */
#include "desktop/backup/include_exclude_set.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qr::desktop {
namespace {

using list = std::vector<std::string>;

struct set_case {
  const char* name;
  list includes, excludes;  // before
  enum { exclude, include, covered } op;
  const char* path;
  // False means the list already held the path. True does not prove a change: excluding a path
  // under no include returns true and leaves both lists alone.
  bool result;
  list includes_after, excludes_after;
};

const set_case cases[] = {
    {"exclude below an include", {"C:\\data"}, {}, set_case::exclude, "C:\\data\\a.txt", true,
     {"C:\\data"}, {"C:\\data\\a.txt"}},
    {"exclude under no include changes nothing", {"C:\\data"}, {}, set_case::exclude,
     "C:\\other\\a.txt", true, {"C:\\data"}, {}},
    {"exclude twice", {"C:\\data"}, {"C:\\data\\a"}, set_case::exclude, "C:\\data\\a", false,
     {"C:\\data"}, {"C:\\data\\a"}},
    {"a drive root is never an exclusion", {"C:\\"}, {}, set_case::exclude, "C:\\", true, {}, {}},
    {"exclude drops the includes below", {"C:\\", "C:\\data\\x", "C:\\database"}, {},
     set_case::exclude, "C:\\data", true, {"C:\\", "C:\\database"}, {"C:\\data"}},
    {"case-distinct folders are two paths", {"C:\\data\\Photos", "C:\\data\\photos"}, {},
     set_case::exclude, "C:\\data\\photos", true, {"C:\\data\\Photos"}, {}},
    {"a case-distinct include does not cover", {"C:\\data\\Photos"}, {}, set_case::exclude,
     "C:\\data\\photos\\a.jpg", true, {"C:\\data\\Photos"}, {}},
    {"include lifts the exclusion", {"C:\\data"}, {"C:\\data\\a"}, set_case::include,
     "C:\\data\\a", true, {"C:\\data", "C:\\data\\a"}, {}},
    {"include keeps the case-distinct exclusion", {"C:\\data"}, {"C:\\data\\A"},
     set_case::include, "C:\\data\\a", true, {"C:\\data", "C:\\data\\a"}, {"C:\\data\\A"}},
    {"include twice", {"C:\\data"}, {}, set_case::include, "C:\\data", false, {"C:\\data"}, {}},
    {"covered below", {"C:\\data"}, {}, set_case::covered, "C:\\data\\a\\*.*", true,
     {"C:\\data"}, {}},
    {"covered itself with trailing backslash", {"C:\\data"}, {}, set_case::covered,
     "C:\\data\\", true, {"C:\\data"}, {}},
    {"a longer name is not below", {"C:\\data"}, {}, set_case::covered, "C:\\database", false,
     {"C:\\data"}, {}},
    {"covered by a drive root", {"D:\\"}, {}, set_case::covered, "D:\\x", true, {"D:\\"}, {}},
    {"not covered by another case", {"C:\\Data"}, {}, set_case::covered, "C:\\data\\x", false,
     {"C:\\Data"}, {}},
};

TEST(IncludeExcludeSet, Cases) {
  for (const set_case& c : cases) {
    include_exclude_set set;
    // The lists are assigned before the owner is set, so told counts the tested operation alone.
    set.assign(c.includes, c.excludes);
    int told = 0;
    // The owner must be handed the lists as they stand after the operation. It is called once even
    // when an exclude or include returns false.
    set.set_owner([&](const list& in, const list& ex) {
      ++told;
      EXPECT_EQ(in, set.includes());
      EXPECT_EQ(ex, set.excludes());
    });
    bool result = false;
    switch (c.op) {
      case set_case::exclude: result = set.exclude_path(c.path); break;
      case set_case::include: result = set.include_path(c.path); break;
      case set_case::covered: result = set.is_covered_by_include(c.path, false); break;
    }
    EXPECT_EQ(result, c.result) << c.name;
    EXPECT_EQ(set.includes(), c.includes_after) << c.name;
    EXPECT_EQ(set.excludes(), c.excludes_after) << c.name;
    // Every change tells the owner; a question does not.
    EXPECT_EQ(told, c.op == set_case::covered ? 0 : 1) << c.name;
  }
}

TEST(IncludeExcludeSet, AncestorsAndRemovals) {
  include_exclude_set set;
  set.assign({"C:\\data\\Photos"}, {"C:\\data\\Photos\\raw", "C:\\data\\Photos\\raw\\x"});
  // With true, a folder above an include counts as well, so C:\data is accepted for
  // C:\data\Photos. C:\dat is only the start of a name and no parent.
  EXPECT_TRUE(set.is_covered_by_include("C:\\data", true));
  EXPECT_FALSE(set.is_covered_by_include("C:\\data", false));
  EXPECT_FALSE(set.is_covered_by_include("C:\\dat", true));

  // The named path goes together with those below it.
  set.remove_excludes_under("C:\\data\\Photos\\raw");
  EXPECT_TRUE(set.excludes().empty());

  set.assign({"C:\\a", "C:\\b"}, {"C:\\a\\x"});
  // This matches text anywhere in a path, in both lists: C:\a takes the include C:\a and the
  // exclude C:\a\x.
  set.remove_paths_containing("\\b");
  EXPECT_EQ(set.includes(), list{"C:\\a"});
  EXPECT_EQ(set.excludes(), list{"C:\\a\\x"});
  set.remove_paths_containing("C:\\a");
  EXPECT_TRUE(set.includes().empty());
  EXPECT_TRUE(set.excludes().empty());

  EXPECT_TRUE(include_exclude_set::is_drive_root("z:\\"));
  EXPECT_FALSE(include_exclude_set::is_drive_root("C:"));
  EXPECT_FALSE(include_exclude_set::is_drive_root("1:\\"));
}

}  // namespace
}  // namespace qr::desktop
