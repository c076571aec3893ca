/*
 * Pins the rules behind the device pages: speed lists, the time-out and folder checks, device
 * kinds and row selection, disk limits and the saved device table. The first cases work on plain
 * values, while those on DeviceFolders need the fixture, whose folders stand in for drives. The
 * last case saves a table and compares it byte for byte with the output of a separate Python
 * script.
 */
#include "desktop/options/device_page_rules.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "desktop/app/options_record.h"
#include "desktop/app/tests/desktop_fixture.h"

namespace qr::desktop::options {
namespace {

// Flattens each entry to "text=speed", so that one comparison covers both values and the order,
// and a failure prints readably.
std::vector<std::string> entries(const std::vector<speed_entry>& list) {
  std::vector<std::string> out;
  for (const speed_entry& e : list) out.push_back(e.text + "=" + std::to_string(e.speed));
  return out;
}

TEST(WriteSpeeds, ListsForTenAndSixteenTimesDrives) {
  EXPECT_EQ(entries(write_speed_list(10, 1764, false)),
            (std::vector<std::string>{"10.0x=1764", "6.0x=1058", "3.0x=529", "1.5x=264"}));
  // The speeds of the 16x lists are not plain fractions of the top one: 2822 * 8 / 16 is 1411 but
  // the entry is 1410, and 22160 * 12 / 16 is 16620 but the entry is 16640. A simplified formula
  // would therefore fail here.
  EXPECT_EQ(entries(write_speed_list(16, 2822, false)),
            (std::vector<std::string>{"16.0x=2822", "12.0x=2116", "8.0x=1410", "4.0x=704",
                                      "2.0x=352"}));
  EXPECT_EQ(entries(write_speed_list(16, 22160, true)),
            (std::vector<std::string>{"16.0x=22160", "12.0x=16640", "8.0x=11120", "4.0x=5600",
                                      "2.0x=2800"}));
  // A maximum of 0 still gives one entry, so the list has a row to select.
  EXPECT_EQ(entries(write_speed_list(0, 0, false)), (std::vector<std::string>{"Default=0"}));
  const auto list = write_speed_list(16, 2822, false);
  // The result is a row, not a speed: 4.0x is the fourth entry, hence 3. No entry is 5.0x, so that
  // falls back to row 0, the fastest.
  EXPECT_EQ(selected_speed(list, 4.0), 3);
  EXPECT_EQ(selected_speed(list, 5.0), 0);
}

TEST(RefreshTimeout, OutsideZeroToThreeThousandIsRefused) {
  for (const char* good : {"0", "30", "3000"}) EXPECT_TRUE(is_valid_refresh_timeout(good)) << good;
  // "3O" ends in a letter, and "00000030" is refused although its value is 30, so the form of the
  // text counts as well as its number.
  for (const char* bad : {"4000", "3001", "-1", "", "3O", "00000030"})
    EXPECT_FALSE(is_valid_refresh_timeout(bad)) << bad;
}

TEST(TapeRecord, AnIndexAtTheDeviceCountTakesTheCurrentDevice) {
  // With three devices 2 is the last valid index and is kept; 3 and -1 lie outside, and both give
  // way to the last argument, 1.
  EXPECT_EQ(tape_record_index(2, 3, 0), 2);
  EXPECT_EQ(tape_record_index(3, 3, 1), 1);
  EXPECT_EQ(tape_record_index(-1, 3, 1), 1);
}

TEST(DeviceList, KindsAndSelection) {
  const std::vector<disk_entry> disks{{"C:\\", device_disk}, {"F:\\", device_removable}};
  EXPECT_EQ(listed_device_kind(device_removable, "F:\\", disks), device_removable);
  EXPECT_EQ(listed_device_kind(device_removable, "USBSTICK (G:\\)", disks), device_disk);
  EXPECT_EQ(listed_device_kind(device_removable, "\\\\server\\share", disks), device_disk_other);
  EXPECT_EQ(listed_device_kind(device_tape, "x", disks), device_tape);
  EXPECT_EQ(settings_page_of(device_removable), settings_page::none);
  EXPECT_EQ(settings_page_of(device_changer), settings_page::tape);

  // The braces zero the table, so devtype[0] stays 0 and volume[1] stays empty; only the values
  // that matter are set below.
  _QR_DEVICES devices{};
  devices.numdevices = 2;
  std::strcpy(devices.name[0], "C:\\");
  std::strcpy(devices.name[1], "Writer");
  std::strcpy(devices.volume[0], "SYSTEM");
  devices.devtype[1] = device_cd_dvd;
  EXPECT_EQ(device_row_text(devices, 0), "SYSTEM (C:\\)");
  EXPECT_EQ(selected_device_row(devices, device_disk, 0, -1, ""), 0);
  EXPECT_EQ(selected_device_row(devices, device_cd_dvd, 0, 1, "Writer"), 1);
  // Kind and row both fit, but the name differs from the table's "Writer", so the row number alone
  // does not select a device.
  EXPECT_EQ(selected_device_row(devices, device_cd_dvd, 0, 1, "Other"), -1);
  // Global Settings never opens on no device: the destination's drive, else the first.
  const struct {
    int row;
    std::string destination;
    int opened;
  } openings[] = {
      {1, "C:\\sets", 1}, {-1, "c:\\sets", 0}, {-1, "Writer", 1}, {-1, "Q:\\", 0}, {-1, "", 0}};
  for (const auto& o : openings)
    EXPECT_EQ(opening_device_row(devices, o.row, o.destination), o.opened) << o.destination;
  // With no devices there is no first row to fall back on, so -1 remains possible.
  EXPECT_EQ(opening_device_row(_QR_DEVICES{}, -1, "C:\\"), -1);
}

class DeviceFolders : public DesktopFixture {};

TEST_F(DeviceFolders, OnlyAnExistingFolderPasses) {
  // The folder c under the fixture's root plays drive C:, so this one is seen as C:\tmp2.
  root_.make("c/tmp2");
  write(drive_ + "/file.txt", "x");
  EXPECT_TRUE(is_existing_folder("C:\\tmp2"));
  EXPECT_TRUE(is_existing_folder("C:\\"));
  EXPECT_FALSE(is_existing_folder("C:\\tmp"));       // only tmp2 exists
  EXPECT_FALSE(is_existing_folder("C:\\file.txt"));  // a file
  EXPECT_FALSE(is_existing_folder("Q:\\tmp2"));      // no such drive
  EXPECT_FALSE(is_existing_folder(""));
}

TEST_F(DeviceFolders, CdDvdCommitRefusesABadFolderOrTimeOutAndStoresNothing) {
  DeviceSettings record = empty_device_table()[0];
  const auto speeds = write_speed_list(16, 2822, false);
  cd_dvd_form form = load_cd_dvd(record, speeds);
  // Row 3 is a valid change made before both refusals, so a commit that stored the speed ahead of
  // its checks would show in the byte comparison below.
  form.speed_row = 3;
  form.temp_folder = "C:\\missing";
  const DeviceSettings before = record;
  EXPECT_EQ(commit_cd_dvd(form, speeds, record), commit_result::bad_folder);
  form.temp_folder = "C:\\";
  form.timeout = "4000";
  EXPECT_EQ(commit_cd_dvd(form, speeds, record), commit_result::bad_timeout);
  EXPECT_EQ(std::memcmp(&before, &record, sizeof record), 0);
  form.timeout = "45";
  ASSERT_EQ(commit_cd_dvd(form, speeds, record), commit_result::stored);
  // Both values come from row 3 of the 16x list, 4.0x=704; the record keeps the factor as well as
  // the speed.
  EXPECT_EQ(record.max_speed, 4.0);
  EXPECT_EQ(record.speed, 704);
  EXPECT_EQ(load_cd_dvd(record, speeds).speed_row, 3);  // the next opening selects 4.0x
}

TEST_F(DeviceFolders, DiskLimitsComeFromTheFreeSpaceOfTheDrive) {
  DeviceSettings record = empty_device_table()[0];
  set_field(record.name, "C:\\");
  record.max_chunk_mb = 2000;
  const disk_limits limits = disk_limits_of(record);
  EXPECT_EQ(limits.chunk_low, 1);
  EXPECT_EQ(limits.chunk_high, 2000);
  EXPECT_EQ(limits.chunk_text, "Max Chunk Size = 2000 MB");
  const auto free = std::filesystem::space(drive_).free;
  // Free space is counted in units of 1,000,000 bytes. Other programs may write to the disk
  // between the two readings, so a difference of up to 200 is accepted.
  EXPECT_NEAR(double(limits.free_high), double(free / 1000000), 200.0);
  EXPECT_GT(limits.free_high, 0);

  // An empty answer means accepted, and the limit itself is still allowed: 2000 passes against
  // 2000, 2001 does not.
  EXPECT_EQ(check_chunk_size("2000", 2000), "");
  EXPECT_EQ(check_chunk_size("2001", 2000),
            "The data chunking size can not exceed 2000MB\nPlease re-enter a data chunking size.");
  EXPECT_EQ(check_chunk_size("99999", 0), "");  // no limit
  // The blank test does not depend on the limit; it also refuses when the limit is 0.
  EXPECT_EQ(check_chunk_size("", 0), "This field cannot be blank.  Please enter a chunk size.");
  EXPECT_EQ(check_space_to_leave("10", 5),
            "The amount of disk space to leave free can not exceed 5MB\nPlease re-enter an "
            "amount.");
  EXPECT_EQ(check_space_to_leave("5", 5), "");

  // A record without a name leads to no drive, and the free space limit is then 0 instead of an
  // error.
  set_field(record.name, "");
  EXPECT_EQ(disk_limits_of(record).free_high, 0);
}

// The expected file comes from a second implementation, so a layout mistake shared by the C++ save
// and load code cannot hide.
TEST_F(DeviceFolders, SavedTableEqualsAnIndependentWriter) {
  DeviceSettingsTable table = empty_device_table();
  set_field(table[0].name, "C:\\");
  commit_disk("700", "150", table[0]);
  set_field(table[1].name, "Writer");
  const auto speeds = write_speed_list(10, 1764, false);
  cd_dvd_form cd = load_cd_dvd(table[1], speeds);
  // Row 1 of the 10x list is 6.0x=1058, which the JSON below repeats as max_speed and speed.
  cd.speed_row = 1;
  cd.erase = 2;
  cd.finalise = true;
  cd.test_write = true;
  cd.temp_folder = "C:\\";
  cd.timeout = "120";
  ASSERT_EQ(commit_cd_dvd(cd, speeds, table[1]), commit_result::stored);
  // The two true flags have to match eject and retension in the JSON; a swapped field order would
  // show as a byte difference.
  commit_tape({false, false, true, true}, table[2]);

  const std::string ours = root_.make("out") + "/DevInfo.set";
  const std::string theirs = root_.make("py") + "/DevInfo.set";
  ASSERT_EQ(SaveDeviceInfo(ours, table), write_result::written);
  const std::string json = root_.make("json") + "/records.json";
  write(json,
        R"([{"index": 0, "name": "C:\\", "chunk_mb": 700, "free_mb": 150},
            {"index": 1, "name": "Writer", "erase_mode": 2,
             "max_speed": 6.0, "speed": 1058, "test_write": 1, "temp_folder": "C:\\",
             "close_disc": 1, "timeout": "120"},
            {"index": 2, "eject": 1, "auto_format": 0, "append": 0, "retension": 1}])");
  // The shell gets the paths unquoted, so the test folders must have no spaces in their names. -B
  // keeps Python from writing bytecode files.
  const std::string command = "/usr/bin/python3 -B " QR_OPTIONS_TEST_DIR "/devinfo_writer.py " +
                              theirs + " < " + json;
  ASSERT_EQ(std::system(command.c_str()), 0);
  const std::string a = read(ours), b = read(theirs);
  // Both lengths are asserted first because std::mismatch gets no end for b and would read past it
  // if b were shorter.
  ASSERT_EQ(a.size(), 21200u);
  ASSERT_EQ(b.size(), 21200u);
  const auto diff = std::mismatch(a.begin(), a.end(), b.begin());
  EXPECT_EQ(diff.first - a.begin(), 21200) << "first difference at this offset";
}

}  // namespace
}  // namespace qr::desktop::options
