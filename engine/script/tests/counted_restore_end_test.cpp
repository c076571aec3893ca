// Where a counted restore may stop reading: never before an item of a selected tree.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/script/counted_restore_end.h"

namespace qr::engine {
namespace {

// Each case feeds its steps in order to one end object, so an answer may depend on the items met
// before it. In the second case b\g lies outside both selected trees, yet reading goes on because
// D:\src\z has not been met. The item zz\h then ends it: its path starts with the same letters as
// D:\src\z but is not below that folder.
TEST(CountedRestoreEnd, ReadsOnUntilEverySelectedTreeIsLeft) {
  struct step {
    const char* item;
    bool files_done;
    bool ends;
    // False marks an item whose name may be damaged. D:\srd\empty looks as if it lay outside
    // D:\src, but with whole false it must not end the restore.
    bool whole = true;
  };
  struct end_case {
    const char* what;
    text_list inclusions;
    std::vector<step> steps;
  };
  const std::vector<end_case> cases = {
      {"folders after the last file are read",
       {"D:\\src"},
       {{"dirent://D:\\src", false, false},
        {"$raw$file://D:\\src\\a.txt", false, false},
        {"dirent://D:\\src\\empty", true, false},
        {"dirent://D:\\src\\empty\\deeper", true, false},
        {"$raw$file://D:\\other\\b.txt", true, true}}},
      {"a tree not yet met is waited for",
       {"D:\\src\\a", "D:\\src\\z"},
       {{"$raw$file://D:\\src\\a\\f", false, false},
        {"$raw$file://D:\\src\\b\\g", true, false},
        {"dirent://D:\\src\\z", true, false},
        {"$raw$file://D:\\src\\zz\\h", true, true}}},
      {"an excluded file inside a tree does not end it",
       {"D:\\src"},
       {{"$raw$file://D:\\src\\a", false, false},
        {"$raw$file://D:\\src\\x.tmp", true, false},
        {"dirent://D:\\src\\late", true, false}}},
      {"files not all restored: never",
       {"D:\\src"},
       {{"$raw$file://D:\\src\\a", false, false}, {"$raw$file://D:\\elsewhere", false, false}}},
      {"a damaged folder name is no end of its tree",
       {"D:\\src"},
       {{"$raw$file://D:\\src\\a", true, false},
        {"$dir$dirent://D:\\srd\\empty", true, false, false},
        {"$dir$dirent://D:\\src\\late", true, false},
        {"$raw$file://D:\\other", true, true}}},
      {"a drive root's tree holds every path",
       {"D:\\"},
       {{"$raw$file://D:\\a", true, false}, {"dirent://D:\\b", true, false}}},
  };
  for (const end_case& c : cases) {
    SCOPED_TRACE(c.what);
    job_params params;
    params.inclusions = c.inclusions;
    // The object is made anew for each case, after the inclusions are set, so no tree met in one
    // case counts in the next.
    counted_restore_end end(params);
    for (const step& s : c.steps)
      EXPECT_EQ(end.ends_after(s.item, s.files_done, s.whole), s.ends) << s.item;
  }
}

}  // namespace
}  // namespace qr::engine
