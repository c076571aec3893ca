// What the editor says where it has nothing to show, for each way its lists come to be empty:
// the member's scan, which finds none of the service's devices, is told why and what she may
// do.
#include <gtest/gtest.h>

#include "tapeconf/pane_note.h"

namespace qr::test {
namespace {

TEST(PaneNote, SaysWhyNoEntryIsShownAndWhatTheUserMayDo) {
  const struct {
    const char* label;
    table_facts facts;
    const char* begins;  // empty: no note
    const char* holds;
  } cases[] = {
      {"an entry shown", {true, true, false, true, true, true, "C:\\drives.xml"}, "", ""},
      {"entries, none chosen", {true, false, false, true, true, true, "C:\\drives.xml"},
       "Choose a tape drive or a media changer", "lists at the left"},
      {"an empty master table", {false, false, true, false, true, false, "C:\\tapedrv.xml"},
       "The table has no entries.", "Add entry makes"},
      {"devices found, none taken", {false, false, false, true, true, true, "C:\\drives.xml"},
       "The table has no entries.", "Add entry adds one of the devices the scan found"},
      {"a named table, no scan", {false, false, false, false, false, false, "C:\\t\\mine.xml"},
       "The table C:\\t\\mine.xml has no entries.", "start the editor without naming a table"},
      {"root's scan found nothing", {false, false, false, true, true, false, "C:\\drives.xml"},
       "No tape drive or media changer was found on the SCSI buses.", "start the editor again"},
      {"a member's scan", {false, false, false, true, false, false, "C:\\st\\drives.xml"},
       "No tape drive or media changer was found that you may open.",
       "an administrator keeps by running this editor as root"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const std::string note = pane_note(c.facts);
    EXPECT_EQ(note.rfind(c.begins, 0), 0u) << note;
    EXPECT_NE(note.find(c.holds), std::string::npos) << note;
    if (*c.begins == 0) {
      EXPECT_EQ(note, "");
    }
  }
}

// Add entry's dialog says why the scan found nothing to add, in place of two empty lists.
TEST(PicksNote, SaysWhyTheScanFoundNothingToAdd) {
  const struct {
    const char* label;
    table_facts facts;
    const char* holds;  // empty: no note
  } cases[] = {
      {"devices found", {true, true, false, true, true, true, "C:\\drives.xml"}, ""},
      {"root's scan found none", {true, true, false, true, true, false, "C:\\drives.xml"},
       "no tape drive or media changer that answered"},
      {"a member's scan", {false, false, false, true, false, false, "C:\\st\\drives.xml"},
       "that you may open: they are the Quorkeeper service's"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const std::string note = picks_note(c.facts);
    if (*c.holds == 0) {
      EXPECT_EQ(note, "");
    } else {
      EXPECT_NE(note.find(c.holds), std::string::npos) << note;
    }
  }
}

}  // namespace
}  // namespace qr::test
