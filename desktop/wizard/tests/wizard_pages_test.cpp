// The wizard's roads: where Next and Back lead from every page for each road, and the
// buttons each page shows.
#include "desktop/wizard/wizard_pages.h"

#include <gtest/gtest.h>

namespace qr::desktop {
namespace {

using p = wizard_page;

// One row checks both directions: standing on `from` with `road`, Next must give `next` and Back
// must give `back`. `what` labels the row when it fails.
struct road_case {
  const char* what;
  wizard_road road;
  wizard_page from, next, back;
};

TEST(WizardPages, NextAndBackFollowTheRoad) {
  // A road left at its defaults is a plain backup with the welcome page and no manual choice.
  wizard_road backup;
  wizard_road restore;
  restore.operation = 0;
  wizard_road manual;
  manual.manual_selection = true;
  wizard_road saved;
  saved.saved_script = true;
  saved.manual_selection = true;  // a saved script beats the manual choice
  wizard_road dr_link;
  dr_link.dr_mode = true;
  // Without the welcome page the operation page is the first one, so its row expects p::none for
  // Back.
  dr_link.show_welcome = false;
  dr_link.operation = 2;
  // p::none marks an end of the road. A road that skips pages must skip them both ways: the saved
  // script goes from what to overview, and Back from overview returns to what, not to options.
  const road_case cases[] = {
      {"welcome", backup, p::welcome, p::operation, p::none},
      {"operation, backup", backup, p::operation, p::what, p::welcome},
      {"operation, restore", restore, p::operation, p::restore_source, p::welcome},
      {"operation, DR link", dr_link, p::operation, p::what, p::none},
      {"what, direct choice", backup, p::what, p::destination, p::operation},
      {"what, manual", manual, p::what, p::select, p::operation},
      {"what, saved script", saved, p::what, p::overview, p::operation},
      {"manual page", manual, p::select, p::destination, p::what},
      {"destination after manual", manual, p::destination, p::options, p::select},
      {"destination after direct", backup, p::destination, p::options, p::what},
      {"options", backup, p::options, p::overview, p::destination},
      {"overview", backup, p::overview, p::completion, p::options},
      {"overview of a saved script", saved, p::overview, p::completion, p::what},
      {"completion", backup, p::completion, p::none, p::overview},
      {"restore source", restore, p::restore_source, p::restore_items, p::operation},
  };
  for (const road_case& c : cases) {
    EXPECT_EQ(wizard_next_page(c.from, c.road), c.next) << c.what;
    EXPECT_EQ(wizard_back_page(c.from, c.road), c.back) << c.what;
  }
}

TEST(WizardPages, ButtonsFollowThePage) {
  wizard_road road;
  EXPECT_EQ(wizard_buttons(p::welcome, road), wizard_next);
  EXPECT_EQ(wizard_buttons(p::operation, road), wizard_back | wizard_next);
  // No box is checked yet on this road, so Next is withheld until any_choice is set.
  EXPECT_EQ(wizard_buttons(p::what, road), wizard_back);
  road.any_choice = true;
  EXPECT_EQ(wizard_buttons(p::what, road), wizard_back | wizard_next);
  EXPECT_EQ(wizard_buttons(p::completion, road), wizard_back | wizard_finish);
  // With the welcome page gone there is nothing to go back to, and the operation page loses its
  // Back button.
  road.dr_mode = true;
  road.show_welcome = false;
  EXPECT_EQ(wizard_buttons(p::operation, road), wizard_next);
}

TEST(WizardPages, TheSheetAddsTheOverviewBeforeTheCompletionPage) {
  // A page's enum value is not its position in the sheet: completion has the smaller value, yet
  // stands at index 7 after overview at 6. Code must not use one as the other.
  EXPECT_EQ(wizard_sheet_order[6], p::overview);
  EXPECT_EQ(wizard_sheet_order[7], p::completion);
  EXPECT_LT(int(p::completion), int(p::overview));  // though it builds it after
}

}  // namespace
}  // namespace qr::desktop
