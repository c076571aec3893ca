#include "desktop/backup/item_id_map.h"

#include <gtest/gtest.h>

namespace qr::desktop {
namespace {

// Handles as a window gives them: the same handle value may come back for a new item once
// the old one is gone (the toolkit reuses its memory).
using handle = const void*;

TEST(ItemIdMap, IdsAreNeverReused) {
  item_id_map<handle> ids;
  int a = 0, b = 0;
  const uint32_t first = ids.add(&a);
  const uint32_t second = ids.add(&b);
  EXPECT_NE(first, item_id_map<handle>::no_id);
  EXPECT_NE(first, second);
  EXPECT_EQ(ids.find(first), handle(&a));

  ids.remove(first);
  // The toolkit hands out the old item's handle again: a new id names it, and the row that
  // still holds the old id finds no item.
  const uint32_t again = ids.add(&a);
  EXPECT_NE(again, first);
  EXPECT_NE(again, second);
  EXPECT_FALSE(ids.find(first).has_value());
  EXPECT_EQ(ids.find(again), handle(&a));

  ids.clear();
  EXPECT_FALSE(ids.find(second).has_value());
  EXPECT_GT(ids.add(&b), again);
  EXPECT_FALSE(ids.find(item_id_map<handle>::no_id).has_value());
}

TEST(ItemIdMap, EndOfTheRange) {
  item_id_map<handle> ids(UINT32_MAX - 1);
  int a = 0;
  EXPECT_EQ(ids.add(&a), UINT32_MAX - 1);
  EXPECT_EQ(ids.add(&a), UINT32_MAX);
  // Every id is spent: no id rather than a second use of one.
  EXPECT_EQ(ids.add(&a), item_id_map<handle>::no_id);
  ids.remove(UINT32_MAX);
  EXPECT_EQ(ids.add(&a), item_id_map<handle>::no_id);
  EXPECT_EQ(ids.size(), 1u);
}

}  // namespace
}  // namespace qr::desktop
