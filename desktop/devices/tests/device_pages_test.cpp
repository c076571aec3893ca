// The rows of the six device information pages and the General page's space figures.
#include "desktop/devices/device_pages.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>

namespace qr::desktop::devices {
namespace {

// Lets a test look a row up by its label whatever the row order; a repeated label would keep its
// last value. A missing label makes at() throw, which fails the test.
std::map<std::string, std::string> by_label(const std::vector<info_row>& rows) {
  std::map<std::string, std::string> out;
  for (const info_row& r : rows) out[r.label] = r.value;
  return out;
}

// A list holding one device at index 0 with everything else zero. Its capability entries are
// therefore 0, not the -1 that other tests use for entries never filled.
_QR_DEVICES one(int type) {
  _QR_DEVICES d{};
  d.numdevices = 1;
  d.devtype[0] = type;
  return d;
}

TEST(SpaceFigures, UnknownWhenEitherFigureIsUnknown) {
  number_format plain;
  const struct {
    // -1 marks a figure that is not known. Free space and capacity are each shown when known, but
    // used space needs both.
    int64_t total, free;
    const char *free_text, *used_text, *capacity_text;
    // Share of the capacity in use: (4096 - 1024) / 4096 gives 75. It is 0 when a figure is
    // unknown and also when the capacity is 0, where there is nothing to divide by.
    int percent;
  } cases[] = {
      {-1, -1, "Unknown", "Unknown", "Unknown", 0},  // no disc
      {1000, -1, "Unknown", "Unknown", "1,000 bytes       0 KB", 0},
      {-1, 0, "0 bytes       0 KB", "Unknown", "Unknown", 0},  // was "-1 bytes" before
      {0, 0, "0 bytes       0 KB", "0 bytes       0 KB", "0 bytes       0 KB", 0},
      {4096, 1024, "1,024 bytes       1 KB", "3,072 bytes       3 KB", "4,096 bytes       4 KB",
       75},
  };
  for (const auto& c : cases) {
    const space_figures s = space_of(c.total, c.free, plain);
    EXPECT_EQ(s.free_text, c.free_text) << c.total << " " << c.free;
    EXPECT_EQ(s.used_text, c.used_text) << c.total << " " << c.free;
    EXPECT_EQ(s.capacity_text, c.capacity_text) << c.total << " " << c.free;
    EXPECT_EQ(s.used_percent, c.percent) << c.total << " " << c.free;
  }
}

TEST(CdPages, GeneralRowsWithTheLocalesSeparators) {
  _QR_DEVICES d = one(7);
  std::strcpy(d.volume[0], "BACKUP");
  std::strcpy(d.filesys[0], "CDFS");
  // With this entry set, the Type row is expected to read "DVD-RW".
  d.caps[0][38] = 1;
  // Used space is 2,000,000 - 1,234,567 = 765,433 bytes. That is below the megabyte limit, so it
  // is cut to 747 KB, while the other two figures are rounded to whole megabytes.
  d.totspace[0] = 2000000;
  d.freespace[0] = 1234567;
  number_format dot;
  dot.decimal_point = ",";
  dot.thousands_separator = ".";
  const auto rows = by_label(page_rows(info_page::cd_general, d, 0, dot));
  EXPECT_EQ(rows.at("Label:"), "BACKUP");
  EXPECT_EQ(rows.at("Type:"), "DVD-RW");
  EXPECT_EQ(rows.at("File System:"), "CDFS");
  EXPECT_EQ(rows.at("Free Space:"), "1.234.567 bytes       1 MB");
  EXPECT_EQ(rows.at("Used Space:"), "765.433 bytes       747 KB");
  EXPECT_EQ(rows.at("Capacity:"), "2.000.000 bytes       2 MB");
}

TEST(CdPages, CapabilitiesNeverFilledReadNoAndTheCacheSizeTakesItsK) {
  _QR_DEVICES d = one(4);
  // -1 is nonzero, so a page that tested entries merely for being nonzero would answer "Yes" here.
  for (int& entry : d.caps[0]) entry = -1;
  d.caps[0][18] = 2048;
  const std::vector<info_row> rows = page_rows(info_page::cd_drive, d, 0, number_format{});
  ASSERT_EQ(rows.size(), 17u);
  // The last row is left out because it holds the cache size; the 16 before it are yes-or-no
  // answers.
  for (size_t i = 0; i + 1 < rows.size(); ++i) EXPECT_EQ(rows[i].value, "No") << rows[i].label;
  EXPECT_EQ(rows.back().label, "Max Cache Size:");
  EXPECT_EQ(rows.back().value, "2048k");
  d.caps[0][15] = 1;
  EXPECT_EQ(by_label(page_rows(info_page::cd_drive, d, 0, number_format{})).at("Writes CD-RW:"),
            "Yes");
}

TEST(CdPages, MediaRowsTakeTheFirstEntryThatIsSet) {
  _QR_DEVICES d = one(4);
  // Captures the list by reference and builds the rows anew on each call, so the entries set
  // further down show up in the second reading.
  auto media = [&] { return by_label(page_rows(info_page::cd_media, d, 0, number_format{})); };
  auto rows = media();
  EXPECT_EQ(rows.at("Disc Status:"), "Status Unknown");
  EXPECT_EQ(rows.at("Disc Format (CD Only):"), "Format Unknown");
  EXPECT_EQ(rows.at("Disc Media Type:"), "Media Type Unknown");
  EXPECT_EQ(rows.at("Last Session Status:"), "Session Status Unknown");
  EXPECT_EQ(rows.at("Number of Sessions:"), "0");
  // Two status entries are set at once, yet the row has room for one text: this pins which of them
  // wins.
  d.caps[0][26] = d.caps[0][27] = 1;
  d.caps[0][31] = 1;
  // A value of 2 must count as set, just as 1 does.
  d.caps[0][40] = 2;
  d.caps[0][45] = 1;
  // This entry is shown as a number, unlike the ones above, which select a text.
  d.caps[0][47] = 3;
  rows = media();
  EXPECT_EQ(rows.at("Disc Status:"), "Incomplete Disc");
  EXPECT_EQ(rows.at("Disc Format (CD Only):"), "CD-ROM XA");
  EXPECT_EQ(rows.at("Disc Media Type:"), "DVD+RW");
  EXPECT_EQ(rows.at("Last Session Status:"), "Complete Session");
  EXPECT_EQ(rows.at("Number of Sessions:"), "3");
}

TEST(TapePages, RowsFromTheDeviceEntry) {
  _QR_DEVICES d = one(2);
  std::strcpy(d.model[0], "Tape");
  std::strcpy(d.manuf[0], "QUORLITH");
  std::strcpy(d.volume[0], "Monday");
  // For a tape the device name is expected from the file system field, and the volume field
  // supplies both "Media:" and "Tape Name:".
  std::strcpy(d.filesys[0], "0:3:0");
  d.id[0] = 3;
  d.lun[0] = 0;
  d.bus[0] = 1;
  // Above 2,147,483,647, so a page that printed the serial number as a signed 32-bit value would
  // show -294967296.
  d.serial[0] = 4000000000u;
  const auto general = by_label(page_rows(info_page::tape_general, d, 0, number_format{}));
  EXPECT_EQ(general.at("Location:"), "ID 3, LUN 0, Bus 1");
  EXPECT_EQ(general.at("Media:"), "Monday");
  const auto drive = by_label(page_rows(info_page::tape_drive, d, 0, number_format{}));
  EXPECT_EQ(drive.at("Name:"), "0:3:0");
  EXPECT_EQ(drive.at("Manufacturer:"), "QUORLITH");
  EXPECT_EQ(drive.at("SCSI ID:"), "3");
  const auto media = by_label(page_rows(info_page::tape_media, d, 0, number_format{}));
  EXPECT_EQ(media.at("Tape Name:"), "Monday");
  EXPECT_EQ(media.at("Volume ID:"), "4000000000");
}

TEST(InfoPages, ByDeviceKindAndNothingForAnIndexOutsideTheList) {
  EXPECT_EQ(info_pages(2).size(), 3u);
  EXPECT_EQ(info_pages(6).front(), info_page::cd_general);
  EXPECT_TRUE(info_pages(1).empty());
  EXPECT_TRUE(info_pages(3).empty());
  // The list has one device, so index 1 is the first outside it and must give no rows.
  EXPECT_TRUE(page_rows(info_page::cd_general, one(4), 1, number_format{}).empty());
  EXPECT_EQ(page_title(info_page::tape_media), "Media Information");
}

}  // namespace
}  // namespace qr::desktop::devices
