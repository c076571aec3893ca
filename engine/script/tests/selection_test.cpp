// Whether a path is selected by the job's lists, and whether a restore item is selected.

#include <gtest/gtest.h>

#include <vector>

#include "engine/script/job_params.h"

namespace qr::engine {
namespace {

// The expected result is 1 for selected, -1 for excluded and 0 for neither. With ancestors set, a
// folder that merely leads to an inclusion counts as selected too.
TEST(SelectionTest, PathsAgainstInclusionsAndExclusions) {
  struct path_case {
    const char* what;
    text_list inclusions;
    text_list exclusions;
    const char16_t* path;
    bool ancestors;
    int expected;
  };
  // Matches end at whole names: excluding Temp leaves Template selected, including Data does not
  // take in Database, and t1 is not on the way to t10. An exclusion wins over the inclusion that
  // contains it.
  const std::vector<path_case> cases = {
      {"a drive root covers what is on the drive", {"C:\\"}, {}, u"C:\\Data", false, 1},
      {"and deeper", {"C:\\"}, {}, u"C:\\Data\\x.txt", false, 1},
      {"the excluded folder", {"C:\\Data"}, {"C:\\Data\\Temp"}, u"C:\\Data\\Temp\\a.tmp", false, -1},
      {"a sibling sharing the name's start", {"C:\\Data"}, {"C:\\Data\\Temp"},
       u"C:\\Data\\Template", false, 1},
      {"the exclusion itself", {"C:\\Data"}, {"C:\\Data\\Temp"}, u"C:\\Data\\Temp", false, -1},
      {"a folder on the way, with ancestors", {"C:\\Data\\Docs"}, {}, u"C:\\Data", true, 1},
      {"a folder on the way, without", {"C:\\Data\\Docs"}, {}, u"C:\\Data", false, 0},
      {"a drive on the way", {"C:\\Data\\Docs"}, {}, u"C:", true, 1},
      {"a name the inclusion's next name begins with is not on the way", {"C:\\Data\\t10"}, {},
       u"C:\\Data\\t1", true, 0},
      {"a trailing \\*.* is ignored", {"C:\\Data"}, {}, u"C:\\Data\\*.*", false, 1},
      {"a trailing backslash is ignored", {"C:\\Data"}, {}, u"C:\\Data\\", false, 1},
      {"case is ignored", {"c:\\data"}, {}, u"C:\\DATA\\File", false, 1},
      {"a longer name is not below the inclusion", {"C:\\Data"}, {}, u"C:\\Database", false, 0},
      {"nothing selected", {}, {}, u"C:\\Data", true, 0},
  };
  for (const path_case& c : cases) {
    SCOPED_TRACE(c.what);
    job_params params;
    // With a backup the lists decide; a disaster recovery restore would select the path regardless
    // of them.
    params.operation_text = "backup";
    params.inclusions = c.inclusions;
    params.exclusions = c.exclusions;
    EXPECT_EQ(selection_test(params, unistr(c.path), c.ancestors), c.expected);
  }
}

// The restore passes over even a matching exclusion, and its operation name is compared without
// case. With the same flag but a backup, the exclusion counts again, although nothing is included.
TEST(SelectionTest, DisasterRecoveryRestoreSelectsEverything) {
  job_params params;
  params.operation_text = "Restore";
  params.dr_bck = 1;
  params.exclusions = {"C:\\Data"};
  EXPECT_EQ(selection_test(params, u"C:\\Data\\x", false), selection_selected);
  params.operation_text = "backup";
  EXPECT_EQ(selection_test(params, u"C:\\Data\\x", false), selection_excluded);
}

// An entry is looked for anywhere inside the item, so text before and after it does no harm. Case
// matters here, unlike in the path test, and an empty list hits nothing.
TEST(SelectionTest, RestoreSelectionHitsAreExactSubstrings) {
  job_params params;
  params.restore_selection = {"sysstate://System State"};
  EXPECT_TRUE(restore_selection_hit(params, "$sys$sysstate://System State\\Boot"));
  EXPECT_FALSE(restore_selection_hit(params, "sysstate://system state"));
  params.restore_selection.clear();
  EXPECT_FALSE(restore_selection_hit(params, "anything"));
}

}  // namespace
}  // namespace qr::engine
