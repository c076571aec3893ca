// The page tab control's selection: a disabled tab is never entered.

#include <gtest/gtest.h>

#include "desktop/controls/tab_selection.h"

namespace qr::desktop {
namespace {

TEST(TabSelection, ADisabledTabCannotBeEntered) {
  tab_selection tabs;
  EXPECT_EQ(tabs.selected(), -1);
  for (int i = 0; i < 3; ++i) tabs.add();
  EXPECT_EQ(tabs.selected(), 0);
  EXPECT_TRUE(tabs.select(2));
  EXPECT_TRUE(tabs.enable(1, false));
  EXPECT_FALSE(tabs.enable(1, false));  // no change
  EXPECT_FALSE(tabs.select(1));
  EXPECT_EQ(tabs.selected(), 2);
  EXPECT_FALSE(tabs.select(7));
  // Disabling the selected tab keeps it selected.
  EXPECT_TRUE(tabs.enable(2, false));
  EXPECT_EQ(tabs.selected(), 2);
  tabs.clear();
  EXPECT_FALSE(tabs.is_enabled(0));
  tabs.add();
  EXPECT_EQ(tabs.selected(), 0);
}

}  // namespace
}  // namespace qr::desktop
