// The form of the titles this system makes up for itself.

#include <gtest/gtest.h>

#include "desktop/controls/title_case.h"

namespace qr::desktop {
namespace {

// Each row is checked both ways: title_case must turn `title` into `form`, and is_title_case must
// answer true only where the two are equal already. "Select The Source" shows that a joining word
// is lowered too.
TEST(TitleCase, EveryWordCapitalisedButTheJoiningWordsInside) {
  const struct {
    const char* title;
    const char* form;
  } cases[] = {
      {"Overview of Backup Settings", "Overview of Backup Settings"},
      {"Complete the Restore Process", "Complete the Restore Process"},
      {"Table not read", "Table Not Read"},
      {"Quorkeeper - Waiting for the service", "Quorkeeper - Waiting for the Service"},
      {"the first word", "The First Word"},
      {"Destination && Name", "Destination && Name"},
      {"Select The Source", "Select the Source"},
      {"Disc 2 of 3", "Disc 2 of 3"},
      {"", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(title_case(c.title), c.form) << c.title;
    // The expected answer is derived from the row, so new rows need no extra column.
    EXPECT_EQ(is_title_case(c.title), std::string(c.title) == c.form) << c.title;
  }
}

}  // namespace
}  // namespace qr::desktop
