// The size, type and picture the backup file list shows of its entries: drives show their
// kind and a drive's picture and no size, folders and files the sizes every window shows.
#include "desktop/backup/file_list_row.h"

#include <gtest/gtest.h>

#include <string>

#include "desktop/backup/tree_texts.h"
#include "platform/fs/drive_entry.h"

namespace qr::desktop {
namespace {

folder_entry drive(const char* path, uint32_t kind) {
  folder_entry e;
  e.name = std::string("Drive (") + path + ")";
  e.path = path;
  e.folder = true;
  e.drive = true;
  e.drive_kind = kind;
  return e;
}

TEST(FileListRow, DrivesShowTheirKindAndNoSize) {
  const struct {
    uint32_t kind;
    const char* type;
    drive_icon icon;
  } cases[] = {
      {fs::kind_fixed, "Local Disk", drive_icon::hard_disk},
      {fs::kind_removable, "Removable Disk", drive_icon::removable},
      {fs::kind_cdrom, "CD Drive", drive_icon::optical},
      {fs::kind_remote, "Network Drive", drive_icon::hard_disk},
      {fs::kind_ramdisk, "RAM Disk", drive_icon::hard_disk},
  };
  for (const auto& c : cases) {
    const file_list_row row = file_list_row_of(drive("C:", c.kind));
    EXPECT_EQ(row.size, "") << c.kind;
    EXPECT_EQ(row.type, c.type) << c.kind;
    EXPECT_EQ(row.picture, (list_picture{true, c.icon})) << c.kind;
  }
}

TEST(FileListRow, FoldersAndFilesShowTheirSizesInKilobytes) {
  const struct {
    folder_entry entry;
    const char* size;
  } cases[] = {
      {{"data", "C:\\data", true, 0}, "0KB"},
      {{"empty.txt", "C:\\data\\empty.txt", false, 0}, "0KB"},
      {{"one.txt", "C:\\data\\one.txt", false, 1}, "1KB"},
      {{"big.bin", "C:\\data\\big.bin", false, 4195328}, "4,098KB"},
      {{"huge.iso", "C:\\data\\huge.iso", false, 5'000'000'000}, "4,882,813KB"},
      // The system state's components have no size of their own.
      {{"Registry", std::string(system_state_text) + "\\Registry", false, 0}, ""},
  };
  for (const auto& c : cases) {
    const file_list_row row = file_list_row_of(c.entry);
    EXPECT_EQ(row.size, c.size) << c.entry.name;
    EXPECT_EQ(row.picture, (list_picture{c.entry.folder, std::nullopt})) << c.entry.name;
  }
  EXPECT_EQ(file_list_row_of(cases[0].entry).type, "File Folder");
}

}  // namespace
}  // namespace qr::desktop
