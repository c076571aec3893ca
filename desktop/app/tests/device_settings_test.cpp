/*
 * Checks the table of per-device settings from the engine's device list to the file on disk. The
 * fixture maps drives to chosen file systems, add() fills a device list, and
 * BuildDefaultDeviceInfo turns that list into table entries at the same indexes. The other tests
 * cover how fixed text fields are cut and read, the exact bytes that SaveDeviceInfo writes, and
 * when LoadDefaultDeviceInfo builds the table anew instead of reading it.
 */
#include "desktop/app/device_settings.h"

#include <cstdio>
#include <cstring>

#include "desktop/app/options_record.h"
#include "desktop/app/tests/desktop_fixture.h"
#include "control/control_records.h"

namespace qr::desktop {
namespace {

class DeviceSettingsTest : public DesktopFixture {
 protected:
  // The base set-up comes first because drive_ and root_ are used here. QR_DRIVES must be set
  // before the map is reloaded, or the new drives would not be in it. Clearing devices_ sets its
  // count to 0, where add() starts.
  void SetUp() override {
    DesktopFixture::SetUp();
    ntfs_ = root_.make("ntfs");
    fat_ = root_.make("fat");
    const std::string drives = "C=" + drive_ + ";E=" + ntfs_ + ",fs=NTFS;F=" + fat_ + ",fs=FAT32";
    ::setenv("QR_DRIVES", drives.c_str(), 1);
    fs::reload_drive_map();
    std::memset(&devices_, 0, sizeof devices_);
  }
  // Appends a device at the current count. A name too long for its field is cut and still ended
  // with a NUL.
  void add(int type, const char* name, double speed = 0) {
    const int i = devices_.numdevices++;
    devices_.devtype[i] = type;
    std::snprintf(devices_.name[i], sizeof devices_.name[i], "%s", name);
    devices_.maxspeed[i] = speed;
  }

  std::string ntfs_, fat_;
  _QR_DEVICES devices_;
};

TEST_F(DeviceSettingsTest, DefaultsFollowEachDeviceType) {
  add(device_disk, "E:\\");
  add(device_disk_other, "F:\\backups");
  add(device_disk, "C:\\");
  add(device_tape, "Tape0");
  add(device_cd_dvd, "CD-Writer", 48.5);
  add(device_changer, "Changer0");
  DeviceSettingsTable t = empty_device_table();
  BuildDefaultDeviceInfo(t, devices_);
  EXPECT_EQ(field_text(t[0].name), "E:\\");
  // The chunk size follows the drive's file system: 0 for E: on NTFS, 4000 for F: on FAT32, and
  // 2000 for C:, whose mapping names none.
  EXPECT_EQ(t[0].chunk_mb, 0);
  EXPECT_EQ(t[0].max_chunk_mb, 0);
  EXPECT_EQ(t[0].free_mb, 200);
  EXPECT_EQ(t[1].chunk_mb, 4000);
  EXPECT_EQ(t[1].free_mb, 200);
  EXPECT_EQ(t[2].chunk_mb, 2000);  // neither NTFS nor FAT32
  // A tape entry is left without a name even though the engine's list calls the device Tape0.
  EXPECT_EQ(field_text(t[3].name), "");
  EXPECT_EQ(t[3].eject, 1);
  EXPECT_EQ(t[3].auto_format, 1);
  EXPECT_EQ(t[3].append, 1);
  EXPECT_EQ(field_text(t[4].name), "CD-Writer");
  EXPECT_EQ(t[4].max_speed, 48.5);
  // The whole-number speed drops the fraction of the drive's maximum: 48.5 gives 48.
  EXPECT_EQ(t[4].speed, 48);
  EXPECT_EQ(t[4].underrun, 1);
  EXPECT_EQ(field_text(t[4].timeout), "30");
  // The changer gets no defaults. The comparison takes in padding bytes too, so the entry must be
  // exactly as empty_device_table left it.
  const DeviceSettingsTable zero = empty_device_table();
  EXPECT_EQ(std::memcmp(&t[5], &zero[5], sizeof t[5]), 0);
}

TEST_F(DeviceSettingsTest, FixedFieldsAreCutAndEnded) {
  DeviceSettings d;
  // Filling the record with a letter leaves no NUL anywhere, so a set_field that forgot the end
  // would show as a longer text.
  std::memset(&d, 'x', sizeof d);
  set_field(d.name, std::string(300, 'n'));
  set_field(d.timeout, std::string(40, '9'));
  // The name field has 100 bytes and the timeout 17; one of each goes to the NUL, which leaves 99
  // and 16 characters.
  EXPECT_EQ(field_text(d.name), std::string(99, 'n'));
  EXPECT_EQ(field_text(d.timeout), std::string(16, '9'));
  EXPECT_EQ(d.chunk_mb, 0x78787878);  // the next field is untouched
  // A field a file left without its end is read within the field.
  std::memset(d.temp_folder, 'T', sizeof d.temp_folder);
  EXPECT_EQ(field_text(d.temp_folder), std::string(260, 'T'));
}

// A device of the engine's list whose name fills its whole field has no NUL in it.
TEST_F(DeviceSettingsTest, UnendedEngineNameStaysInItsField) {
  add(device_cd, "");
  std::memset(devices_.name[0], 'W', sizeof devices_.name[0]);
  DeviceSettingsTable t = empty_device_table();
  BuildDefaultDeviceInfo(t, devices_);
  EXPECT_EQ(field_text(t[0].name), std::string(99, 'W'));
  // chunk_mb lies right behind the name, so a name written past its field would show up here.
  EXPECT_EQ(t[0].chunk_mb, 0);
}

// Reads the saved file at fixed offsets with another language's reader, which pins the layout
// without relying on the C++ struct: 50 entries of 424 bytes make 21200.
TEST_F(DeviceSettingsTest, PythonStructReaderFindsEveryField) {
  add(device_disk, "E:\\data");
  add(device_tape, "Tape0");
  add(device_dvd, "DVD-RW", 16.0);
  DeviceSettingsTable t = empty_device_table();
  BuildDefaultDeviceInfo(t, devices_);
  set_field(t[2].temp_folder, "C:\\burn cache");
  t[2].test_write = 1;
  t[2].close_disc = 1;
  t[2].erase_mode = 2;
  t[1].retension = 1;
  t[1].append = 0;
  // The last entry shows that the whole table is saved, and the negative number that the field is
  // signed.
  t[49].free_mb = -5;
  const std::string path = program_ + "/job.ini.dev";
  ASSERT_EQ(SaveDeviceInfo(path, t), write_result::written);

  const std::string script = root_.path() + "/read.py";
  write(script, R"(import struct, sys
data = open(sys.argv[1], 'rb').read()
assert len(data) == 21200, len(data)
def text(b): return b.split(b'\0')[0].decode()
for i in (0, 1, 2, 49):
    r = data[i * 424:(i + 1) * 424]
    chunk, maxchunk, free = struct.unpack_from('<iii', r, 100)
    print(i, repr(text(r[0:100])), chunk, maxchunk, free, r[112],
          struct.unpack_from('<i', r, 116)[0], r[120], struct.unpack_from('<d', r, 128)[0],
          struct.unpack_from('<i', r, 136)[0], r[140], repr(text(r[141:401])), r[401],
          r[403], r[404], r[405], repr(text(r[407:424])))
)");
  FILE* p = ::popen(("/usr/bin/python3 " + script + " " + path).c_str(), "r");
  ASSERT_NE(p, nullptr);
  std::string out;
  char buffer[512];
  while (std::fgets(buffer, sizeof buffer, p)) out += buffer;
  // A failed assert in the script ends Python with a non-zero status, which is caught here before
  // the output is compared.
  ASSERT_EQ(::pclose(p), 0) << out;
  EXPECT_EQ(out,
            "0 'E:\\\\data' 0 0 200 0 0 0 0.0 0 0 '' 0 0 0 0 ''\n"
            "1 '' 0 0 0 1 0 0 0.0 0 0 '' 0 1 0 1 ''\n"
            "2 'DVD-RW' 0 0 0 1 2 1 16.0 16 1 'C:\\\\burn cache' 1 0 0 0 '30'\n"
            "49 '' 0 0 -5 0 0 0 0.0 0 0 '' 0 0 0 0 ''\n");
}

TEST_F(DeviceSettingsTest, DefaultTableIsRebuiltWhenMissingOrEmpty) {
  add(device_disk, "F:\\");
  const std::string path = default_device_info_path();
  ASSERT_EQ(path, state_ + "/quorkeeper/DevInfo.set");

  DeviceSettingsTable t = empty_device_table();
  LoadDefaultDeviceInfo(t, devices_);
  EXPECT_EQ(t[0].chunk_mb, 4000);
  // Loading also saves the table it has just built, so the next start finds a full file.
  EXPECT_EQ(read(path).size(), 21200u);
  EXPECT_EQ(mode_of(path), 0600u);

  // An empty file is treated like a missing one: the defaults are built and saved again.
  write(path, "");
  t = empty_device_table();
  LoadDefaultDeviceInfo(t, devices_);
  EXPECT_EQ(t[0].chunk_mb, 4000);
  EXPECT_EQ(read(path).size(), 21200u);

  // A short file fills only the front of the table.
  write(path, std::string(100, 'A'));
  t = empty_device_table();
  // This marks a byte range the file does not reach. Its 100 bytes fill exactly the name, so
  // chunk_mb, at offset 100, must still be 7 afterwards.
  t[0].chunk_mb = 7;
  LoadDefaultDeviceInfo(t, devices_);
  EXPECT_EQ(field_text(t[0].name), std::string(100, 'A'));
  EXPECT_EQ(t[0].chunk_mb, 7);
}

}  // namespace
}  // namespace qr::desktop
