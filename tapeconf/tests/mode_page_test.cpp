// The Modes page: showing, renaming, inserting and deleting modes, and writing bytes back.
#include <gtest/gtest.h>

#include "tapeconf/mode_page.h"

namespace qr {
namespace {

// The bytes, the paged flag and the names differ between modes, so a view that shows the wrong one
// is noticed.
tape_drive_entry drive_with_modes() {
  tape_drive_entry d;
  d.configs = {{false, "Low", {0x00, 0x10}}, {true, "High", {0xAB}}, {false, "Other", {}}};
  return d;
}

TEST(ModePage, ShowsTheCurrentModeElseTheFirst) {
  tape_drive_entry d = drive_with_modes();
  mode_page page;
  mode_view v;
  // Ties the page to this drive: later calls take just the view and still change the drive, so it
  // must outlive the page's use.
  page.show(d, v);
  EXPECT_EQ(v.selection, 0);
  EXPECT_EQ(v.bytes, "00 10");
  EXPECT_EQ(d.current, 0);  // a drive without a current mode gets its first

  d.current = 1;
  page.show(d, v);
  EXPECT_EQ(v.selection, 1);
  EXPECT_EQ(v.bytes, "ab");
  EXPECT_TRUE(v.paged);
}

TEST(ModePage, EditsAreWrittenBackWhenAnotherModeIsChosen) {
  tape_drive_entry d = drive_with_modes();
  mode_page page;
  mode_view v;
  page.show(d, v);
  v.bytes = "01 02 03";
  v.paged = true;
  v.selection = 2;
  // The view holds the new selection but still the old mode's bytes. The page must write them to
  // mode 0 before it shows mode 2.
  page.selection_changed(v);
  EXPECT_EQ(d.configs[0].mode_select, (std::vector<uint8_t>{1, 2, 3}));
  EXPECT_TRUE(d.configs[0].paged);
  EXPECT_EQ(d.current, 2);
  v.bytes = "01 zz";  // not hexadecimal: the mode's bytes are emptied
  page.commit(v);
  EXPECT_TRUE(d.configs[2].mode_select.empty());
}

TEST(ModePage, LongModesAreShownAndKeptWhole) {
  tape_drive_entry d;
  // The greatest length must survive the way to text and back.
  d.configs = {{false, "Long", std::vector<uint8_t>(max_mode_select, 0x11)}};
  mode_page page;
  mode_view v;
  page.show(d, v);
  page.commit(v);
  EXPECT_EQ(d.configs[0].mode_select.size(), max_mode_select);
}

TEST(ModePage, RenamingRefreshesTheListAtTheSamePosition) {
  tape_drive_entry d = drive_with_modes();
  mode_page page;
  mode_view v;
  page.show(d, v);
  v.combo_text = "Renamed";
  // The name reaches the drive at once; the list in the view is checked after the next selection.
  page.text_changed(v);
  EXPECT_EQ(d.configs[0].name, "Renamed");
  v.selection = 1;
  page.selection_changed(v);
  EXPECT_EQ(v.names[0], "Renamed");
  EXPECT_EQ(v.selection, 1);
  EXPECT_EQ(v.bytes, "ab");
}

TEST(ModePage, InsertedModeTakesTheBytesShown) {
  tape_drive_entry d = drive_with_modes();
  mode_page page;
  mode_view v;
  page.show(d, v);
  page.insert(v);
  ASSERT_EQ(v.names.size(), 4u);
  EXPECT_EQ(v.names[3], "Change this name");
  EXPECT_EQ(v.selection, 3);
  EXPECT_EQ(d.current, 3);
  // The copied bytes are in the view at first, and this commit puts them into the new mode.
  page.commit(v);
  EXPECT_EQ(d.configs[3].mode_select, (std::vector<uint8_t>{0x00, 0x10}));
}

// Success gives an empty text and a refusal its message. Three modes allow two removals.
TEST(ModePage, DeletingModesButNeverTheLast) {
  tape_drive_entry d = drive_with_modes();
  mode_page page;
  mode_view v;
  d.current = 2;
  page.show(d, v);
  EXPECT_EQ(page.remove(v), "");
  EXPECT_EQ(d.configs.size(), 2u);
  EXPECT_EQ(v.selection, 1);  // the last one was removed: the new last is shown
  EXPECT_EQ(d.current, 1);
  EXPECT_EQ(page.remove(v), "");
  EXPECT_EQ(v.selection, 0);
  EXPECT_EQ(page.remove(v), "Cannot delete all modes");
  EXPECT_EQ(d.configs.size(), 1u);
}

}  // namespace
}  // namespace qr
