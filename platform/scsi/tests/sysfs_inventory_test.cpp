// The SCSI devices of a fake sysfs tree and the adapter numbers they get.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/registry/tests/temp_folder.h"
#include "platform/scsi/sysfs_inventory.h"

namespace qr::scsi {
namespace {

namespace fs = std::filesystem;

void add_node(const std::string& root, const std::string& sg, const std::string& address,
              const char* type) {
  const std::string target = root + "/devices/" + address;
  fs::create_directories(target);
  if (type) std::ofstream(target + "/type") << type << "\n";
  fs::create_directories(root + "/class/" + sg);
  fs::create_directory_symlink(target, root + "/class/" + sg + "/device");
}

TEST(SysfsInventory, SortedHostChannelPairsBecomeTheAdapters) {
  qr::testing::temp_folder root;
  add_node(root.path(), "sg0", "0:0:0:0", "0");   // a disk on host 0
  add_node(root.path(), "sg3", "4:0:5:0", "1");   // a tape on host 4
  add_node(root.path(), "sg2", "4:0:5:1", "8");   // a changer behind it (LUN 1)
  add_node(root.path(), "sg1", "2:1:3:0", "5");   // a CD writer on host 2, channel 1
  add_node(root.path(), "sg4", "2:0:6:0", nullptr);  // type unknown
  add_node(root.path(), "sg5", "bogus", "1");      // not an address: skipped

  const sg_inventory inv = scan_sysfs(root.path() + "/class");
  ASSERT_EQ(inv.adapters, 4);  // (0,0) (2,0) (2,1) (4,0)
  struct expected {
    int adapter, target, lun;
    uint8_t type;
    const char* device;
  };
  const expected want[] = {{0, 0, 0, 0, "/dev/sg0"},
                           {1, 6, 0, 0x1F, "/dev/sg4"},
                           {2, 3, 0, 5, "/dev/sg1"},
                           {3, 5, 0, 1, "/dev/sg3"},
                           {3, 5, 1, 8, "/dev/sg2"}};
  ASSERT_EQ(inv.nodes.size(), std::size(want));
  for (size_t i = 0; i < inv.nodes.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(inv.nodes[i].adapter, want[i].adapter);
    EXPECT_EQ(inv.nodes[i].target, want[i].target);
    EXPECT_EQ(inv.nodes[i].lun, want[i].lun);
    EXPECT_EQ(inv.nodes[i].type, want[i].type);
    EXPECT_EQ(inv.nodes[i].device, want[i].device);
  }
}

TEST(SysfsInventory, MissingTreeHasNoAdapters) {
  const sg_inventory inv = scan_sysfs("/nonexistent/scsi_generic");
  EXPECT_EQ(inv.adapters, 0);
  EXPECT_TRUE(inv.nodes.empty());
}

}  // namespace
}  // namespace qr::scsi
