// Item commands and the empty-list hint by the rows a list holds and the rows selected.

#include <gtest/gtest.h>

#include "desktop/controls/list_commands.h"

namespace qr::desktop {
namespace {

TEST(ListCommands, AnItemCommandNeedsASelectedRowAndAnEmptyListShowsItsHint) {
  const struct {
    list_state list;
    bool enabled, hint;
  } cases[] = {
      {{0, 0}, false, true},
      {{0, 1}, false, true},   // a stale selection of rows that are gone
      {{3, 0}, false, false},
      {{3, 1}, true, false},
      {{3, 3}, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.list.rows << " rows, " << c.list.selected << " selected");
    EXPECT_EQ(item_command_enabled(c.list), c.enabled);
    EXPECT_EQ(empty_hint_shown(c.list), c.hint);
  }
}

}  // namespace
}  // namespace qr::desktop
