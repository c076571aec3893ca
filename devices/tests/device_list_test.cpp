// The device list's drive entries, its process copy, refreshing one entry, and backup set ids.

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "devices/device_handle.h"
#include "devices/device_list.h"
#include "platform/fs/drive_map.h"
#include "platform/registry/tests/temp_folder.h"

namespace qr::dev {
namespace {

TEST(BackupSetId, HexadecimalDigits) {
  struct id_case {
    const char* text;
    uint32_t value;
  } cases[] = {
      {"4a3f01c2", 0x4A3F01C2}, {"4a3f01c2ff", 0x4A3F01C2}, {"12:4", 0x12A4},
      {"", 0},                  {"xyz", 0},                  {"ABCDEF", 0xABCDEF},
  };
  for (const id_case& c : cases) EXPECT_EQ(uint32_t(parse_backup_set_id(c.text)), c.value) << c.text;
}

class DeviceListTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string drives = "C=" + c_.path() + ";E=" + e_.path() + ",type=removable,medium=0" +
                               ";F=" + f_.path() + ",type=cdrom;N=" + n_.path() + ",type=remote";
    ::setenv("QR_DRIVES", drives.c_str(), 1);
    fs::reload_drive_map();
    forget_device_list();
  }
  void TearDown() override {
    ::unsetenv("QR_DRIVES");
    fs::reload_drive_map();
    forget_device_list();
  }
  qr::testing::temp_folder c_, e_, f_, n_;
};

TEST_F(DeviceListTest, DriveEntriesAndTheProcessCopy) {
  auto table = std::make_unique<QR_DEVICES>();
  build_device_list(*table);
  ASSERT_EQ(table->numdevices, 3);  // the CD-ROM drive without a writer is dropped
  EXPECT_STREQ(table->name[0], "C:\\");
  EXPECT_EQ(table->devtype[0], devtype_fixed);
  EXPECT_GT(table->totspace[0], 0);
  EXPECT_STREQ(table->name[1], "E:\\");
  EXPECT_EQ(table->devtype[1], devtype_removable);
  EXPECT_EQ(table->freespace[1], -1);
  EXPECT_EQ(table->serial[1], uint32_t(-1));
  EXPECT_STREQ(table->name[2], "N:\\");
  EXPECT_EQ(table->devtype[2], devtype_network);

  // A second build returns the first table even when the drives changed.
  ::setenv("QR_DRIVES", ("C=" + c_.path()).c_str(), 1);
  fs::reload_drive_map();
  auto again = std::make_unique<QR_DEVICES>();
  build_device_list(*again);
  EXPECT_EQ(std::memcmp(table.get(), again.get(), sizeof *table), 0);
}

TEST_F(DeviceListTest, RefreshReadsOneEntryAgain) {
  auto table = std::make_unique<QR_DEVICES>();
  build_device_list(*table);
  fs::set_medium_present(u'E', true);
  refresh_device_entry(*table, 1);
  EXPECT_GT(table->totspace[1], 0);
  EXPECT_STREQ(table->name[max_devices - 1], std::string(23, ' ').c_str());
  refresh_device_entry(*table, 99);  // outside the table: only the command area
  auto copy = std::make_unique<QR_DEVICES>();
  build_device_list(*copy);
  EXPECT_EQ(copy->totspace[1], table->totspace[1]);
}

// An emulated CD writer behind F: with a blank CD-R, between the fixed C: and the network N:.
TEST_F(DeviceListTest, DiscWriterEntries) {
  qr::testing::temp_folder writer;
  std::ofstream(writer.path() + "/device.ini")
      << "type=mmc\nvendor=QUORLITH\nproduct=CD WRITER\nwrites=cdr,cdrw\nunderrun=buf\n";
  std::ofstream(writer.path() + "/medium.txt") << "kind=cdr\ncapacity=40000\n";
  const std::string drives = "C=" + c_.path() + ";F=" + f_.path() + ",type=cdrom,device=" +
                             writer.path() + ";N=" + n_.path() + ",type=remote;Q=" + QR_BURN_DIR;
  ::setenv("QR_DRIVES", drives.c_str(), 1);
  fs::reload_drive_map();
  auto table = std::make_unique<QR_DEVICES>();
  build_device_list(*table);
  ASSERT_EQ(table->numdevices, 4);  // C:, F:, N: and Q:
  EXPECT_STREQ(table->name[1], "F: QUORLITH CD WRITER");
  EXPECT_EQ(table->devtype[1], devtype_disc_writer);
  EXPECT_EQ(table->id[1], 0);
  EXPECT_STREQ(table->volume[1], "Unknown");  // a blank disc has no volume
  EXPECT_EQ(table->freespace[1], 40000 * 2048);
  EXPECT_GE(table->totspace[1], table->freespace[1]);
  EXPECT_EQ(table->serial[1], uint32_t(-1));
  EXPECT_EQ(table->burnproof[1], 1);
  EXPECT_GT(table->maxspeed[1], 0);
  EXPECT_EQ(table->caps[1][25], 1);  // disc information: the disc is empty
  EXPECT_STREQ(table->name[2], "N:\\");

  // Without a disc, a refresh reads no sizes.
  std::filesystem::remove(writer.path() + "/medium.txt");
  refresh_device_entry(*table, 1);
  EXPECT_EQ(table->freespace[1], -1);
  EXPECT_EQ(table->totspace[1], -1);
  EXPECT_STREQ(table->volume[1], "Unknown");
}

TEST(DeviceHandle, AttachByScheme) {
  device_job job;
  device_handle h;
  EXPECT_EQ(h.attach(unistr("REMOTE://host:1"), job), 0);  // another case: a local device
  EXPECT_NE(h.device(), nullptr);
  EXPECT_EQ(h.attach(unistr("C:\\b\\set.qk7"), job), 0);
  EXPECT_EQ(h.attach(unistr("remote://host:1"), job), -1);  // no remote client here
  EXPECT_EQ(h.device(), nullptr);
  int done = 7;
  h.write(100, "x", 1, done);  // an empty handle does nothing
  EXPECT_EQ(done, 7);
  EXPECT_EQ(stored_offset32(5), 5u);
  EXPECT_EQ(stored_offset32(int64_t(1) << 32), 0u);
  EXPECT_EQ(stored_offset32(0xFFFFFFFFll), 0xFFFFFFFFu);
}

}  // namespace
}  // namespace qr::dev
