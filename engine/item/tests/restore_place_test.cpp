// Placing item paths from a set: in place beneath their own drive or share, beneath an
// alternate folder, and the refusal of paths that could lead anywhere else.

#include <gtest/gtest.h>

#include "engine/item/restore_place.h"

namespace qr::engine {
namespace {

// Runs place_item over a table of item paths, each paired with an alternate folder, and checks
// either the path it builds or its refusal. Every row becomes a test of its own, and a null
// expected value means place_rejected, in which case the output place is not looked at.
struct placed_case {
  const char* item;
  const char* alternate;
  const char* expected;  // null: refused
};

class PlaceItem : public ::testing::TestWithParam<placed_case> {};

TEST_P(PlaceItem, PlacesOrRefuses) {
  const placed_case& c = GetParam();
  restore_place place;
  const int result = place_item(unistr(c.item), c.alternate, place);
  if (c.expected == nullptr) {
    EXPECT_EQ(result, place_rejected) << c.item;
  } else {
    // Asserted so that place.path is read only after a successful call.
    ASSERT_EQ(result, place_ok) << c.item;
    EXPECT_EQ(place.path.str(), c.expected);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Paths, PlaceItem,
    ::testing::Values(
        placed_case{"C:\\dir\\a.txt", "", "C:\\dir\\a.txt"},
        placed_case{"C:/dir//a.txt", "", "C:\\dir\\a.txt"},
        placed_case{"\\\\server\\share\\dir\\a.txt", "", "\\\\server\\share\\dir\\a.txt"},
        placed_case{"C:\\dir\\a.txt", "D:\\Restored", "D:\\Restored\\dir\\a.txt"},
        placed_case{"\\\\server\\share\\dir\\a.txt", "D:\\Restored\\", "D:\\Restored\\dir\\a.txt"},
        placed_case{"\\dir\\a.txt", "D:\\Restored", "D:\\Restored\\dir\\a.txt"},
        // Hostile paths.
        placed_case{"..\\..\\x", "", nullptr},
        placed_case{"..\\..\\x", "D:\\Restored", nullptr},
        placed_case{"C:\\dir\\..\\..\\x", "D:\\Restored", nullptr},
        placed_case{"C:\\dir\\.\\x", "", nullptr},
        placed_case{"~x/x", "", nullptr},
        placed_case{"~x/x", "D:\\Restored", nullptr},
        placed_case{"\\etc\\passwd", "", nullptr},
        placed_case{"etc\\passwd", "", nullptr},
        placed_case{"C:relative", "", nullptr},
        placed_case{"C:relative", "D:\\Restored", nullptr},
        placed_case{"\\\\?\\C:\\x", "", nullptr},
        placed_case{"\\\\?\\C:\\x", "D:\\Restored", nullptr},
        placed_case{"\\\\.\\PhysicalDrive0", "D:\\Restored", nullptr},
        placed_case{"\\\\server\\..\\x", "", nullptr},
        placed_case{"C:\\dir\\a.txt:stream", "", nullptr},
        placed_case{"C:\\", "", nullptr},
        placed_case{"", "", nullptr}));

}  // namespace
}  // namespace qr::engine
