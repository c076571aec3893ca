// Which folders a folder picker lets the user choose, by the kind of drive that holds them.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "desktop/controls/folder_gate.h"
#include "platform/fs/drive_entry.h"
#include "platform/fs/drive_map.h"
#include "platform/registry/tests/temp_folder.h"

namespace qr::desktop {
namespace {

// Checks a folder choice against the kind of its drive and a list of device names, first on plain
// Windows paths and then on host folders. The host cases build a temporary tree, describe it in
// QR_DRIVES and reload the drive map, which turns a host folder into a drive path before the same
// rules apply. Environment and map are shared by the whole process, so each test that sets
// QR_DRIVES unsets it and reloads at its end. The last test covers names for new folders.
TEST(FolderGate, ByDriveKindAndDevice) {
  const std::vector<std::string> devices = {"e:\\ QR CD-Writer", "Tape0"};
  struct row {
    std::u16string path;
    unsigned kind;
    bool allowed;
  } rows[] = {
      {u"C:\\data", fs::kind_fixed, true},
      {u"F:\\", fs::kind_remote, true},
      {u"A:\\", fs::kind_removable, true},          // the floppy drive always
      {u"a:\\x", fs::kind_removable, true},
      {u"G:\\", fs::kind_removable, false},         // no device on G:
      {u"E:\\", fs::kind_removable, true},          // a device's name starts with E:
      {u"E:\\sub", fs::kind_cdrom, true},
      {u"A:\\", fs::kind_cdrom, false},             // no exemption for CD/DVD
      {u"H:\\", fs::kind_cdrom, false},
  };
  for (const row& r : rows) {
    EXPECT_EQ(folder_allowed(r.path, r.kind, devices), r.allowed)
        << std::string(r.path.begin(), r.path.end());
  }
  // The same CD drive passes above only because of its device; with an empty list it is refused.
  EXPECT_FALSE(folder_allowed(u"E:\\", fs::kind_cdrom, {}));
}

// Through a temporary drive map: a fixed drive, a removable and a CD entry, and a folder that
// no drive holds.
TEST(FolderGate, HostFoldersThroughTheDriveMap) {
  testing::temp_folder root;
  for (const char* f : {"c/data", "usb/x", "cd", "elsewhere"})
    std::filesystem::create_directories(root.path() + "/" + f);
  // Entries are separated by semicolons, and C, which names no type, has to count as a fixed drive
  // for its row to pass without a device.
  const std::string drives = "C=" + root.path() + "/c;F=" + root.path() +
                             "/usb,type=removable;E=" + root.path() + "/cd,type=cdrom";
  ::setenv("QR_DRIVES", drives.c_str(), 1);
  fs::reload_drive_map();
  struct row {
    std::string folder;
    std::vector<std::string> devices;
    bool allowed;
    std::u16string windows_path;
  } rows[] = {
      {"/c/data", {}, true, u"C:\\data"},
      {"/usb/x", {}, false, u"F:\\x"},
      {"/usb/x", {"F: removable"}, true, u"F:\\x"},
      {"/cd", {}, false, u"E:\\"},
      {"/cd", {"E:\\ writer"}, true, u"E:\\"},
      {"/elsewhere", {}, false, u""},
  };
  for (const row& r : rows) {
    // Fresh for each row, so a path left by the previous row cannot satisfy the check. A refused
    // folder still gets its path, as F:\x shows; only a folder outside the drives leaves it empty.
    std::u16string windows_path;
    EXPECT_EQ(host_folder_allowed(root.path() + r.folder, r.devices, windows_path), r.allowed)
        << r.folder;
    EXPECT_EQ(windows_path, r.windows_path) << r.folder;
  }
  // An empty refusal means the folder is allowed; otherwise the text names the reason.
  EXPECT_EQ(host_folder_refusal(root.path() + "/c/data", {}), "");
  EXPECT_NE(host_folder_refusal(root.path() + "/elsewhere", {}).find("no drive"),
            std::string::npos);
  EXPECT_NE(host_folder_refusal(root.path() + "/cd", {}).find("drive E:"), std::string::npos);
  EXPECT_EQ(first_drive_folder(), root.path() + "/c");
  ::unsetenv("QR_DRIVES");
  fs::reload_drive_map();
}

// A picker's tree holds the drives of the drive map and the home a drive holds: not the whole
// host.
TEST(FolderGate, APickerShowsTheDrivesAndTheHomeTheyHold) {
  testing::temp_folder root;
  for (const char* f : {"c/me", "usb", "elsewhere"})
    std::filesystem::create_directories(root.path() + "/" + f);
  const std::string drives =
      "C=" + root.path() + "/c;F=" + root.path() + "/usb,type=removable";
  ::setenv("QR_DRIVES", drives.c_str(), 1);
  fs::reload_drive_map();
  // Copied into a string, since the setenv calls below may invalidate the pointer getenv returns.
  const std::string saved = std::getenv("HOME") ? std::getenv("HOME") : "";
  const auto listed = [] {
    std::vector<std::string> out;
    for (const picker_root& r : picker_roots()) out.push_back(r.label + "=" + r.folder);
    return out;
  };
  const struct {
    std::string home;
    std::vector<std::string> expected;
  } cases[] = {
      {root.path() + "/c/me",
       {"C:=" + root.path() + "/c", "F:=" + root.path() + "/usb", "Home=" + root.path() + "/c/me"}},
      {root.path() + "/elsewhere", {"C:=" + root.path() + "/c", "F:=" + root.path() + "/usb"}},
  };
  for (const auto& c : cases) {
    ::setenv("HOME", c.home.c_str(), 1);
    // The map is not reloaded between cases, so picker_roots has to take HOME afresh on each call.
    EXPECT_EQ(listed(), c.expected) << c.home;
  }
  ::setenv("HOME", saved.c_str(), 1);
  ::unsetenv("QR_DRIVES");
  fs::reload_drive_map();
}

TEST(FolderGate, NewFolderNames) {
  testing::temp_folder root;
  EXPECT_EQ(free_folder_name(root.path()), "New Folder");
  std::filesystem::create_directories(root.path() + "/New Folder");
  std::filesystem::create_directories(root.path() + "/New Folder (2)");
  // Numbering starts at 2 and takes the first free number: with the plain name and (2) present,
  // (3) follows.
  EXPECT_EQ(free_folder_name(root.path()), "New Folder (3)");
  for (const char* bad : {"", ".", "..", "a/b"}) EXPECT_FALSE(acceptable_folder_name(bad)) << bad;
  // The explicit length keeps the embedded null; built from the literal alone, the string would
  // end after "a".
  EXPECT_FALSE(acceptable_folder_name(std::string("a\0b", 3)));
  EXPECT_TRUE(acceptable_folder_name("R&D \"2024\" <new>"));
}

}  // namespace
}  // namespace qr::desktop
