// Showing an entry on its pages and committing the pages back: which fields are written, cut
// or kept in each layout.
#include <gtest/gtest.h>

#include <functional>

#include "tapeconf/entry_forms.h"
#include "tapeconf/entry_text.h"

namespace qr {
namespace {

// Order matters to the tests: the form refers to a changer by position, Library at 0 and Stacker
// at 1.
drive_table table_with_changers() {
  drive_table t(user_table);
  media_changer_entry a, b;
  a.name = "Library";
  b.name = "Stacker";
  t.add_changer(a);
  t.add_changer(b);
  return t;
}

// Starts from values that differ from the defaults, so that a field kept by a commit can be told
// from one that was reset.
tape_drive_entry attached_drive() {
  tape_drive_entry d;
  d.name = "Drive";
  d.vendor = "HP";
  // The low ten bits are all set, which makes any bit that a commit clears visible.
  d.options = 0x3FF;
  d.changer_name = "stacker";  // names match ignoring case
  d.changer_unit = 3;
  d.block_size = 512;
  d.type = block_fixed_only;
  d.configs = {{false, "Low", {}}, {false, "High", {}}};
  d.current = 1;
  return d;
}

// One row of the table below: edit changes the form as a user would, check looks at the drive
// after the commit, and renamed is the result expected from commit_drive.
struct commit_case {
  const char* what;
  drive_pages pages;
  bool master;
  std::function<void(drive_form&)> edit;
  std::function<void(const tape_drive_entry&)> check;
  bool renamed = false;
};

TEST(EntryForms, DriveCommitRules) {
  const commit_case cases[] = {
      {"full edit clears the bits without boxes", drive_pages::full, false, [](drive_form&) {},
       [](const tape_drive_entry& d) { EXPECT_EQ(d.options, 0x3FFu & ~0x10Cu); }},
      {"single page keeps every bit", drive_pages::single, false, [](drive_form&) {},
       [](const tape_drive_entry& d) { EXPECT_EQ(d.options, 0x3FFu); }},
      {"texts cut to their fields", drive_pages::full, false,
       [](drive_form& f) {
         f.vendor = "ABCDEFGHIJKL";
         f.model = "0123456789abcdefghij";
         f.revision = "1234567";
       },
       [](const tape_drive_entry& d) {
         // Limits count bytes: 9 for the vendor, 17 for the model and 5 for the revision, each one
         // less than its field in the binary image, which leaves room for the ending null.
         EXPECT_EQ(d.vendor, "ABCDEFGHI");
         EXPECT_EQ(d.model, "0123456789abcdefg");
         EXPECT_EQ(d.revision, "12345");
       }},
      {"a character that does not fit whole is left out", drive_pages::single, false,
       [](drive_form& f) { f.vendor = "\xC3\x89\xC3\x89\xC3\x89\xC3\x89\xC3\x89"; },
       [](const tape_drive_entry& d) { EXPECT_EQ(d.vendor, "\xC3\x89\xC3\x89\xC3\x89\xC3\x89"); }},
      {"no number gives 0", drive_pages::full, false,
       [](drive_form& f) {
         // Digits are read up to the first character that is none, so "64k" gives 64 and "abc",
         // with no digit in front, gives 0.
         f.scsi_level = "abc";
         f.min_block = "64k";
       },
       [](const tape_drive_entry& d) {
         EXPECT_EQ(d.scsi_level, 0);
         EXPECT_EQ(d.min_block, 64);
       }},
      {"detaching drops the changer and keeps the unit", drive_pages::full, false,
       [](drive_form& f) {
         f.attached = false;
         f.changer_unit = "7";
       },
       [](const tape_drive_entry& d) {
         EXPECT_EQ(d.changer_name, "");
         // The 7 typed into the form is not taken while the drive is detached.
         EXPECT_EQ(d.changer_unit, 3);
       }},
      {"attaching takes the combo's changer and unit", drive_pages::single, false,
       [](drive_form& f) {
         // The form first showed Stacker at position 1; position 0 must be turned back into the
         // name Library.
         f.changer = 0;
         f.changer_unit = "2";
       },
       [](const tape_drive_entry& d) {
         EXPECT_EQ(d.changer_name, "Library");
         EXPECT_EQ(d.changer_unit, 2);
       }},
      {"a master table writes no addressing", drive_pages::full, true,
       [](drive_form& f) {
         f.attached = false;
         f.block_size = "1024";
         f.vendor = "IBM";
       },
       [](const tape_drive_entry& d) {
         // Detaching and the new block size are both passed over, while the vendor from the same
         // form is written.
         EXPECT_EQ(d.changer_name, "stacker");
         EXPECT_EQ(d.block_size, 512);
         EXPECT_EQ(d.vendor, "IBM");
       }},
      {"blocking is on the full edit only", drive_pages::single, false,
       [](drive_form& f) {
         f.block_type = 4;
         f.block_size = "0";
       },
       [](const tape_drive_entry& d) {
         // Only the type is held back on the single page: the block size of 0 is written there.
         EXPECT_EQ(d.type, block_fixed_only);
         EXPECT_EQ(d.block_size, 0);
       }},
      {"the single page's mode combo picks the current mode", drive_pages::single, false,
       [](drive_form& f) {
         // The text differs in case from the drive's "Low", yet the choice still ends on position
         // 0.
         f.modes[0] = "LOW";
         f.mode = 0;
       },
       [](const tape_drive_entry& d) { EXPECT_EQ(d.current, 0); }},
      {"a rename is reported", drive_pages::full, false, [](drive_form& f) { f.name = "New"; },
       [](const tape_drive_entry& d) { EXPECT_EQ(d.name, "New"); }, true},
  };
  const drive_table table = table_with_changers();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh drive and form for each row, so that no row depends on what an earlier one changed.
    tape_drive_entry d = attached_drive();
    drive_form f = show_drive(d, table);
    c.edit(f);
    // Returns whether the name changed, which is what a caller needs to refresh a list of names.
    EXPECT_EQ(commit_drive(f, d, c.pages, c.master), c.renamed);
    c.check(d);
  }
}

TEST(EntryForms, ShowingADrive) {
  const drive_table table = table_with_changers();
  tape_drive_entry d = attached_drive();
  d.address = 0x020501;
  d.type = 9;
  drive_form f = show_drive(d, table);
  // Each byte of the address becomes one part of two digits, the highest first.
  EXPECT_EQ(f.address, "02.05.01");
  // The drive says "stacker" and the table "Stacker"; the match ends on position 1.
  EXPECT_EQ(f.changer, 1);
  EXPECT_EQ(f.changer_unit, "3");
  EXPECT_EQ(f.block_type, 0);  // out of range shows "Any type"
  EXPECT_EQ(f.mode, 1);

  d.changer_name = "Gone";  // a changer the table no longer has
  f = show_drive(d, table);
  EXPECT_TRUE(f.attached);
  EXPECT_EQ(f.changer, -1);
  // Still attached but with no changer chosen: the commit clears the stale name.
  commit_drive(f, d, drive_pages::full, false);
  EXPECT_EQ(d.changer_name, "");

  // A drive with its defaults: the unset unit is shown as 0 and the first changer is preselected,
  // ready for attaching, while the unset block size stays visible as -1.
  tape_drive_entry plain;
  f = show_drive(plain, table);
  EXPECT_FALSE(f.attached);
  EXPECT_EQ(f.changer, 0);
  EXPECT_EQ(f.changer_unit, "0");
  EXPECT_EQ(f.block_size, "-1");
  EXPECT_EQ(f.mode, -1);
}

TEST(EntryForms, ChangerCommitRules) {
  media_changer_entry c;
  c.name = "Library";
  c.options = changer_barcode;
  // Out of range, so the form falls back to the standard logic.
  c.type = 7;
  changer_form f = show_changer(c);
  EXPECT_EQ(f.logic, changer_standard);
  // The options are replaced, not merged: barcode is missing here and is cleared. The bit 0x80
  // does not get through to the entry.
  f.options = changer_noinit | changer_unload | 0x80;
  f.vendor = "VENDORNAME12";
  f.logic = changer_lmsi;
  EXPECT_FALSE(commit_changer(f, c));
  EXPECT_EQ(c.options, changer_noinit | changer_unload);
  EXPECT_EQ(c.vendor, "VENDORNAM");
  EXPECT_EQ(c.type, changer_lmsi);
  f.logic = -1;  // no selection leaves the type
  f.name = "Renamed";
  EXPECT_TRUE(commit_changer(f, c));
  EXPECT_EQ(c.type, changer_lmsi);
}

TEST(EntryText, CutsAtCharacterBoundaries) {
  EXPECT_EQ(cut_at_character("short", 9), "short");
  EXPECT_EQ(cut_at_character("abcdefghij", 9), "abcdefghi");
  // The two-byte character would end at byte 10, so the cut falls back to 8.
  EXPECT_EQ(cut_at_character("abcdefgh\xC3\x89", 9), "abcdefgh");
  EXPECT_EQ(cut_at_character("abcdefg\xE2\x82\xAC", 9), "abcdefg");  // a 3-byte character
  // Six bytes and a three-byte character make exactly 9, so nothing is cut.
  EXPECT_EQ(cut_at_character("abcdef\xE2\x82\xAC", 9), "abcdef\xE2\x82\xAC");
}

}  // namespace
}  // namespace qr
