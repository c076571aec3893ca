// The outside file bundle: its own items only, stored forced under its name, and a restore
// that refuses places a set must not choose.

#include <gtest/gtest.h>

#include "plugins/osfiles/osfiles_entry.h"
#include "plugins/sysstate/sysstate_texts.h"
#include "plugins/sysstate/tests/recording_engine.h"

namespace qr::osfiles {
namespace {

using sysstate::testing::engine;
using sysstate::testing::events_of;
using sysstate::testing::request;

TEST(OutsideFiles, SafeLocations) {
  struct location_case {
    const char* location;
    bool safe;
  };
  // Drive letters pass in either case and with either slash, and a share needs two leading
  // separators. "C:a" fails for want of a separator after the colon; "C:\a..b\c" passes because
  // its dots are only part of a step.
  for (const location_case& c : {
           location_case{"C:\\Windows\\a.dll", true},
           location_case{"c:/x", true},
           location_case{"\\\\server\\share\\a", true},
           location_case{"C:\\a\\..\\..\\etc\\passwd", false},
           location_case{"C:\\..", false},
           location_case{"..\\a", false},
           location_case{"a\\b", false},
           location_case{"\\a", false},
           location_case{"C:a", false},
           location_case{"", false},
           location_case{"C:\\a..b\\c", true},
       })
    EXPECT_EQ(is_safe_location(c.location), c.safe) << c.location;
}

TEST(OutsideFiles, AnswersItsOwnItemsOnly) {
  sysstate::testing::reset_engine();
  // Bind comes with an empty path, so this holds only while operation answers it ahead of the
  // ownership test.
  auto bind = request(sysstate::request_bind, "");
  EXPECT_EQ(operation(&bind), 0);
  EXPECT_STREQ(bind.tag, "$sys$sysfile://");

  auto other = request(sysstate::request_backup, "file://C:\\a");
  EXPECT_EQ(operation(&other), 1);
  // The item is the bundle's own, but operation has no case for a size request and falls through
  // to its default.
  auto size = request(sysstate::request_size, "sysfile://C:\\a");
  EXPECT_EQ(operation(&size), 1);
  auto mine = request(sysstate::request_backup, "sysfile://C:\\a");
  bundle::set_field(mine.tag, bundle_tag);
  EXPECT_EQ(operation(&mine), 0);
  EXPECT_EQ(events_of("store"),
            (std::vector<std::string>{"bndosfiles forced $sys$sysfile://C:\\a"}));

  // Restore and verify share one location check. The reset in each pass keeps the event counts
  // below to that pass.
  for (int op : {int(sysstate::request_restore), int(sysstate::request_verify)}) {
    sysstate::testing::reset_engine();
    auto hostile = request(op, "$sys$sysfile://C:\\x\\..\\..\\etc\\passwd");
    bundle::set_field(hostile.tag, bundle_tag);
    // The refusal still returns 0, so the proof lies in the events: no restore and exactly one
    // message.
    EXPECT_EQ(operation(&hostile), 0);
    EXPECT_TRUE(events_of("restore").empty());
    EXPECT_EQ(events_of("message").size(), 1u);
    auto good = request(op, "$sys$sysfile://C:\\x\\a");
    bundle::set_field(good.tag, bundle_tag);
    EXPECT_EQ(operation(&good), 0);
    EXPECT_EQ(events_of("restore"),
              (std::vector<std::string>{"bndosfiles $sys$sysfile://C:\\x\\a"}));
  }
}

}  // namespace
}  // namespace qr::osfiles
