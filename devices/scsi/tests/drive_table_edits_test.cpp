// The editing operations of drive tables and entries, and the editor's hexadecimal texts.
#include <gtest/gtest.h>

#include "devices/scsi/drive_table.h"
#include "devices/scsi/hex_text.h"

namespace qr {
namespace {

// The maximum counts bytes, not characters. Empty bytes are expected both for blank text and for
// refused text, since the parser's result does not tell the two apart.
struct parse_case {
  const char* text;
  size_t maximum;
  std::vector<uint8_t> bytes;
};

TEST(HexText, ParsesPairsSingleDigitsAndRefusesStrayCharacters) {
  // Digits are taken in pairs and a digit left alone is a whole byte, so "123" gives 0x12 and then
  // 0x03. In "01 02 xx" the limit of two bytes is reached before the bad characters, so they do
  // not empty the result.
  const parse_case cases[] = {
      {"", 10, {}},
      {"   ", 10, {}},
      {"00 10 8", 10, {0x00, 0x10, 0x08}},
      {"a 0F ff", 10, {0x0A, 0x0F, 0xFF}},
      {"0010", 10, {0x00, 0x10}},       // pairs need no blank between them
      {"123", 10, {0x12, 0x03}},
      {"\t7f  80 ", 10, {0x7F, 0x80}},
      {"00 10 zz", 10, {}},              // one bad character empties the whole result
      {"00 1g", 10, {}},
      {"00,10", 10, {}},
      {"01 02 03 04", 2, {0x01, 0x02}},  // stops at the maximum, ignoring what follows
      {"01 02 xx", 2, {0x01, 0x02}},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_hex_bytes(c.text, c.maximum), c.bytes) << c.text;
}

// Adding stops once the text is at least the limit less 3 characters long. After n bytes it holds
// 3n - 1 characters: with a limit of 1024, 340 bytes make 1019, still below 1021, and the 341st
// makes 1022, which ends it.
TEST(HexText, FormatsLowerCaseAndStopsBeforeTheBufferIsFull) {
  EXPECT_EQ(format_hex_bytes({}, 1024), "");
  EXPECT_EQ(format_hex_bytes({0x00, 0xAB, 0x10}, 1024), "00 ab 10");
  EXPECT_EQ(format_hex_bytes({0x01, 0x02, 0x03}, 8), "01 02");  // 5 characters reach 8 - 3
  std::vector<uint8_t> many(400, 0x5A);
  const std::string text = format_hex_bytes(many, 1024);
  EXPECT_EQ(text.size(), 341u * 3 - 1);  // a 1024-character box shows 341 bytes
  EXPECT_EQ(parse_hex_bytes(text, 1024), std::vector<uint8_t>(341, 0x5A));
}

tape_drive_entry drive(const std::string& name, const std::string& vendor,
                       const std::string& model, int level) {
  tape_drive_entry d;
  d.name = name;
  d.vendor = vendor;
  d.model = model;
  d.scsi_level = level;
  return d;
}

// Gives the names in table order, so one comparison checks both which entries are left and how
// they are ordered.
std::vector<std::string> drive_names(const drive_table& t) {
  std::vector<std::string> names;
  for (const auto& d : t.drives()) names.push_back(d.name);
  return names;
}

// The names only label the entries; the order comes from the other fields. Within HP the
// nine-character models go before "C1", "Ultrium A" before "Ultrium B", and of the two equal
// models level 5 before level 2. Sorting an empty table returns 0.
TEST(DriveTableEdits, SortsByVendorThenLongerModelThenModelThenHigherLevel) {
  drive_table t(master_table);
  EXPECT_EQ(t.sort_drives(), 0);
  EXPECT_EQ(t.sort_changers(), 0);
  t.add_drive(drive("sony", "SONY", "SDX", 2));
  t.add_drive(drive("hp-short", "HP", "C1", 2));
  t.add_drive(drive("hp-long-b", "HP", "Ultrium B", 2));
  t.add_drive(drive("hp-long-a-low", "HP", "Ultrium A", 2));
  t.add_drive(drive("hp-long-a-high", "HP", "Ultrium A", 5));
  // The literal is split because C is a hexadecimal digit and would otherwise be read as part of
  // the escape before it. Comparing bytes as signed characters would put this vendor first.
  t.add_drive(drive("high-byte", "\xC3\x89" "CO", "X", 2));  // bytes above 0x7F sort last
  t.add_drive(drive("ibm", "IBM", "ULT3580", 3));
  EXPECT_EQ(t.sort_drives(), 1);
  EXPECT_EQ(drive_names(t), (std::vector<std::string>{"hp-long-a-high", "hp-long-a-low",
                                                        "hp-long-b", "hp-short", "ibm", "sony",
                                                        "high-byte"}));
  media_changer_entry a, b;
  a.name = "b";
  a.vendor = "STK";
  b.name = "a";
  b.vendor = "ADIC";
  t.add_changer(a);
  t.add_changer(b);
  EXPECT_EQ(t.sort_changers(), 1);
  EXPECT_EQ(t.changers()[0].name, "a");
}

// Removal closes the gap: once "b" is gone, "c" moves from position 2 to 1, so position 2 is past
// the end and removing there returns 0.
TEST(DriveTableEdits, EntriesByPositionAndRemoval) {
  drive_table t(user_table);
  for (const char* n : {"a", "b", "c"}) t.add_drive(drive(n, "V", "M", 0));
  t.add_changer(media_changer_entry{});
  ASSERT_NE(t.drive_at(2), nullptr);
  EXPECT_EQ(t.drive_at(2)->name, "c");
  EXPECT_EQ(t.drive_at(3), nullptr);
  EXPECT_EQ(t.remove_drive(1), 1);
  EXPECT_EQ(drive_names(t), (std::vector<std::string>{"a", "c"}));
  EXPECT_EQ(t.remove_drive(2), 0);
  EXPECT_EQ(t.changer_count(), 1u);
  EXPECT_EQ(t.remove_changer(0), 1);
  EXPECT_EQ(t.changer_at(0), nullptr);
  EXPECT_EQ(t.remove_changer(0), 0);
}

// The current mode is kept as an index, which must follow removals before it: removing mode 0
// turns 2 into 1, still "three". Removing the current mode itself leaves none. Only "two" then
// remains, so the added mode gets index 1.
TEST(DriveEntryEdits, ModesAreAppendedAndRemovedKeepingTheCurrentOne) {
  tape_drive_entry d;
  for (const char* n : {"one", "two", "three"}) d.add_config({false, n, {}});
  d.current = 2;
  EXPECT_EQ(d.remove_config(0), 1);
  ASSERT_NE(d.current_config(), nullptr);
  EXPECT_EQ(d.current_config()->name, "three");
  EXPECT_EQ(d.remove_config(1), 1);
  EXPECT_EQ(d.current_config(), nullptr);
  EXPECT_EQ(d.remove_config(5), 0);
  EXPECT_EQ(d.add_config({true, "new", {1}}), 1u);
}

TEST(DriveEntryEdits, DriveCopyTakesEverythingButTheCurrentMode) {
  tape_drive_entry source = drive("Source", "HP", "Ultrium", 3);
  source.options = option_qfa;
  source.changer_name = "Library";
  source.changer_unit = 1;
  source.address = 0x020500;
  source.configs = {{true, "Default", {0, 0, 0x10}}, {false, "Low", {}}};
  source.current = 1;
  tape_drive_entry target = drive("Target", "", "", 0);
  target.changer_name = "Kept";
  target.configs = {{false, "Old", {}}};
  target.copy_from(source);
  EXPECT_EQ(target.name, "Source");
  EXPECT_EQ(target.options, option_qfa);
  EXPECT_EQ(target.changer_name, "Library");
  EXPECT_EQ(target.address, 0x020500);
  ASSERT_EQ(target.configs.size(), 2u);
  EXPECT_EQ(target.configs[0].mode_select, source.configs[0].mode_select);
  // Index 1 would be valid in the copied list too, so a null here shows that the source's choice
  // was not carried over.
  EXPECT_EQ(target.current_config(), nullptr);

  // Empty texts in the source do not wipe the target's name and changer name.
  tape_drive_entry unnamed;
  tape_drive_entry named = drive("Keeps", "", "", 0);
  named.changer_name = "Its changer";
  named.copy_from(unnamed);
  EXPECT_EQ(named.name, "Keeps");
  EXPECT_EQ(named.changer_name, "Its changer");
}

// Unlike the drive copy, this one leaves the options alone. The target's own defaults, no options
// and -1 for an element without a drive address, must survive the source's values.
TEST(DriveEntryEdits, ChangerCopyKeepsOptionsAndElementMap) {
  media_changer_entry source;
  source.name = "Library";
  source.vendor = "ADIC";
  source.options = changer_barcode | changer_unload;
  source.drive_addresses[0] = 5;
  source.type = changer_lmsi;
  source.address = 0x000600;
  media_changer_entry target;
  target.copy_from(source);
  EXPECT_EQ(target.name, "Library");
  EXPECT_EQ(target.vendor, "ADIC");
  EXPECT_EQ(target.type, changer_lmsi);
  EXPECT_EQ(target.address, 0x000600);
  EXPECT_EQ(target.options, 0u);
  EXPECT_EQ(target.drive_addresses[0], -1);
}

}  // namespace
}  // namespace qr
