// The job's log setting filters the messages of bundles and plug-ins by level.
#include <gtest/gtest.h>

#include "engine/scan/message_filter.h"

namespace qr::engine {
namespace {

TEST(MessageFilter, TheLogSettingKeepsLevelsFromItsThreshold) {
  struct filter_case {
    int setting;
    int level;
    bool passes;
  };
  const filter_case cases[] = {
      {0, 6, false}, {0, 7, false},                                 // no log kept
      {2, -1, false}, {2, 1, false}, {2, 5, true}, {2, 6, true},    // summary
      {6, 5, false}, {6, 6, true}, {6, 7, true},                    // errors only
      {3, -1, true}, {3, 1, true}, {3, 5, true},                    // detail
  };
  for (const filter_case& c : cases)
    EXPECT_EQ(message_passes(c.setting, c.level), c.passes) << c.setting << " " << c.level;
}

}  // namespace
}  // namespace qr::engine
