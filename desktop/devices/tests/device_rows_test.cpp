// The device view's rows, menus and the drive its Erase and Eject reach.
#include "desktop/devices/device_rows.h"

#include <gtest/gtest.h>

#include <cstring>

#include "desktop/devices/media_kinds.h"

namespace qr::desktop::devices {
namespace {

// Appends a device to the list. The defaults are 10 MiB in total and 4 MiB free, and the file
// system is NTFS for all types. The list must start zeroed, since its count picks the slot.
void add(_QR_DEVICES& d, int type, const char* name, const char* volume = "",
         int64_t total = 1048576 * 10, int64_t free = 1048576 * 4, int id = 0) {
  const int i = d.numdevices++;
  d.devtype[i] = type;
  // strncpy writes no terminator when the text fills the field, so names passed here must be
  // shorter than the field.
  std::strncpy(d.name[i], name, sizeof d.name[i]);
  std::strncpy(d.volume[i], volume, sizeof d.volume[i]);
  std::strncpy(d.filesys[i], "NTFS", sizeof d.filesys[i]);
  d.totspace[i] = total;
  d.freespace[i] = free;
  d.id[i] = id;
}

TEST(DeviceRows, OneRowPerDeviceWithItsTypeImageAndValue) {
  _QR_DEVICES d{};
  add(d, 0, "R:");
  add(d, 1, "C:");
  add(d, 2, "tape0", "Monday");
  add(d, 3, "changer0");
  add(d, 5, "N:");
  add(d, 9, "odd");
  add(d, 4, "E:", "BACKUP");
  // A volume called "Unknown" is treated as having no label, so the row text is the bare "F:" and
  // not "Unknown (F:)". The free space of -1 is expected to read "Unknown".
  add(d, 7, "F:", "Unknown", 1048576 * 10, -1);
  d.caps[6][34] = 1;  // CD-R
  d.caps[7][40] = 3;  // DVD+RW, formatted in the background: a count above 1
  const std::vector<device_row> rows = device_rows(d);
  const struct {
    const char* text;
    const char* type;
    // The image is an index into device_images(), while the value is the row's own item_value.
    // They differ for the unrecognized type 9, which has image 6 and value 10.
    int image, value;
    item_icon icon;  // what the row's picture shows
  } expected[] = {
      {"R:", "Removable", 0, 0, item_icon::removable},
      {"C:", "Hard Drive", 1, 1, item_icon::hard_drive},
      {"Monday (tape0)", "Tape Device", 2, 2, item_icon::tape},
      {"changer0", "Tape Loader Device", 3, 3, item_icon::tape},
      {"N:", "Mapped Network Drive", 5, 5, item_icon::network},
      {"odd", "Unknown", 6, 10, item_icon::unknown},
      {"BACKUP (E:)", "CD/CD-R", 4, 4, item_icon::cd_dvd},
      {"F:", "DVD+RW", 4, 4, item_icon::cd_dvd},
  };
  const std::vector<item_icon> icons = device_images();
  // Stops the test before the loop could read past the end of the expected table.
  ASSERT_EQ(rows.size(), std::size(expected));
  for (size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(rows[i].text, expected[i].text) << i;
    EXPECT_EQ(rows[i].type, expected[i].type) << i;
    EXPECT_EQ(rows[i].image, expected[i].image) << i;
    EXPECT_EQ(rows[i].item_value, expected[i].value) << i;
    // The cast turns a negative index into a huge one, so this check catches both ends before the
    // icon is looked up.
    ASSERT_LT(size_t(rows[i].image), icons.size()) << i;
    EXPECT_EQ(icons[size_t(rows[i].image)], expected[i].icon) << i;
  }
  EXPECT_EQ(rows[1].size, "10.00MB");
  EXPECT_EQ(rows[1].free, "4.00MB");
  EXPECT_EQ(rows[1].file_system, "NTFS");
  EXPECT_EQ(rows[7].free, "Unknown");
}

// The Media View's groups and media: a tape family shows tapes, never a log or a floppy.
TEST(MediaKinds, EachFamilysGroupAndMediaShowItsOwnIcon) {
  // Only the disk family uses different icons for its group and its media, a closed and an open
  // folder.
  const struct {
    media_family family;
    item_icon group, medium;
  } cases[] = {
      {media_family::disk, item_icon::folder, item_icon::folder_open},
      {media_family::tape, item_icon::tape, item_icon::tape},
      {media_family::cd_dvd, item_icon::cd_dvd, item_icon::cd_dvd},
  };
  const std::vector<item_icon> icons = media_images();
  for (const auto& c : cases) {
    // Adds the family's group text to a failure message, since the checks below do not say which
    // case they belong to.
    SCOPED_TRACE(group_text(c.family));
    ASSERT_LT(size_t(group_image(c.family)), icons.size());
    ASSERT_LT(size_t(medium_image(c.family)), icons.size());
    EXPECT_EQ(icons[size_t(group_image(c.family))], c.group);
    EXPECT_EQ(icons[size_t(medium_image(c.family))], c.medium);
  }
}

TEST(DeviceRows, AnEmptyListShowsOneRowAndACountBeyondTheRecordIsCut) {
  _QR_DEVICES d{};
  std::vector<device_row> rows = device_rows(d);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].text, "No devices found.");
  EXPECT_EQ(rows[0].item_value, 0);
  // The record holds 32 devices, so a count of 500 must be cut to that before the arrays are read.
  // A negative count is treated like an empty list and gives the single "No devices found." row.
  d.numdevices = 500;
  EXPECT_EQ(device_rows(d).size(), 32u);
  d.numdevices = -3;
  EXPECT_EQ(device_rows(d).size(), 1u);
}

TEST(DeviceRows, MenusByDeviceType) {
  EXPECT_EQ(menu_of(0), device_menu::properties);
  EXPECT_EQ(menu_of(1), device_menu::properties);
  EXPECT_EQ(menu_of(5), device_menu::properties);
  EXPECT_EQ(menu_of(2), device_menu::properties);
  // A tape loader gets no menu although a tape drive does; the unrecognized type 12 gets none
  // either.
  EXPECT_EQ(menu_of(3), device_menu::none);
  EXPECT_EQ(menu_of(4), device_menu::disc_tools);
  EXPECT_EQ(menu_of(6), device_menu::disc_tools);
  EXPECT_EQ(menu_of(7), device_menu::disc_tools);
  EXPECT_EQ(menu_of(12), device_menu::none);
}

// The row number itself must select the device. Row 1's text, "DVD E:", contains row 0's name "E",
// so a search by name would send its erase to drive 0 when drive 1 was meant.
TEST(DriveOfRow, TheRowsOwnDeviceAndNoOtherWhoseNameItsTextHolds) {
  _QR_DEVICES d{};
  add(d, 4, "E", "", 0, 0, 0);  // a name that occurs in the next row's text
  add(d, 4, "DVD E:", "", 0, 0, 1);
  add(d, 7, "F:", "", 0, 0, -1);  // no drive number
  // Its id defaults to 0, a valid drive number for a disc, so the id alone cannot show that this
  // row has no disc to erase.
  add(d, 1, "C:");
  const struct {
    int row;
    // With a job running, even row 1, which is otherwise valid, is refused and yields no drive
    // number. Rows 4 and -1 lie just outside the four devices.
    bool job;
    drive_refusal refusal;
    int drive;
  } cases[] = {
      {0, false, drive_refusal::none, 0},        {1, false, drive_refusal::none, 1},
      {2, false, drive_refusal::no_device, -1},  {3, false, drive_refusal::no_device, -1},
      {4, false, drive_refusal::no_device, -1},  {-1, false, drive_refusal::no_device, -1},
      {1, true, drive_refusal::job_running, -1},
  };
  for (const auto& c : cases) {
    const drive_target t = drive_of_row(d, c.row, c.job);
    EXPECT_EQ(t.refusal, c.refusal) << c.row;
    EXPECT_EQ(t.drive, c.drive) << c.row;
  }
}

}  // namespace
}  // namespace qr::desktop::devices
