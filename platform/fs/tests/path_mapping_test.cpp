#include "platform/fs/path_mapping.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "platform/fs/drive_settings.h"
#include "platform/fs/name_mapping.h"
#include "platform/fs/tests/drive_fixture.h"
#include "platform/registry/reg_key.h"

namespace qr::fs {
namespace {

using PathMapping = DriveFixture;

TEST_F(PathMapping, WindowsPathsLandInsideTheMappedFolders) {
  set_drives("\\\\srv\\share=" + root_.make("share") + ";E=" + root_.make("usb") + ",type=removable");
  struct Case {
    std::u16string windows;
    std::string host;  // "" when the result is an error
    result expected;
  };
  const Case cases[] = {
      {u"C:\\data\\a.txt", c_ + "/data/a.txt", ok},
      {u"c:/data/a.txt", c_ + "/data/a.txt", ok},
      {u"C:\\", c_, ok},
      {u"C:", c_, ok},
      {u"D:dir\\x", d_ + "/dir/x", ok},
      {u"D:\\a\\.\\b\\..\\c", d_ + "/a/c", ok},
      {u"D:\\..\\..\\etc\\passwd", d_ + "/etc/passwd", ok},
      {u"D:\\a\\..\\..\\..\\b", d_ + "/b", ok},
      {u"\\\\?\\D:\\x", d_ + "/x", ok},
      {u"\\\\srv\\share\\f.txt", root_.path() + "/share/f.txt", ok},
      {u"\\\\SRV\\Share\\..\\..\\f.txt", root_.path() + "/share/f.txt", ok},
      {u"\\\\?\\UNC\\srv\\share\\f", root_.path() + "/share/f", ok},
      {u"\\\\srv\\other\\f", "", bad_netpath},
      {u"\\\\srv", "", bad_netpath},
      {u"Q:\\x", "", path_not_found},
      {u"", "", path_not_found},
      {std::u16string(u"C:\\a\0b", 6), "", invalid_name},
      {u"\\\\.\\PhysicalDrive0", "", invalid_name},
      {u"C:\\" + std::u16string(300, u'n'), "", filename_too_long},
      {u"E:\\x", root_.path() + "/usb/x", ok},
      {u"a\\b", "", invalid_drive},  // the current directory lies on no drive
  };
  for (const Case& c : cases) {
    std::string host;
    EXPECT_EQ(to_host_path(c.windows, host), c.expected) << to_utf8(c.windows);
    EXPECT_EQ(host, c.host);
  }
  ASSERT_TRUE(set_medium_present(u'e', false));
  std::string host;
  EXPECT_EQ(to_host_path(u"E:\\x", host), not_ready);
}

// Another process (whatever watches the drive) tells of a medium through the settings store:
// only a change of "MediumPresent" to 1 counts, so a value already there at load, or an
// eject made since, is not undone by it.
TEST_F(PathMapping, AMediumInsertedThroughTheSettingsStoreMakesTheDriveReady) {
  reg::key e;
  ASSERT_EQ(reg::key::create(reg::hive::local_machine,
                             std::u16string(drives_settings_key) + u"\\R", e),
            reg::ok);
  ASSERT_EQ(e.set_value(u"MediumPresent", reg::value::dword(1)), reg::ok);
  set_drives("R=" + root_.make("usb") + ",type=removable,medium=0");
  std::string host;
  EXPECT_EQ(to_host_path(u"R:\\set.qk7", host), not_ready);
  ASSERT_EQ(e.set_value(u"MediumPresent", reg::value::dword(0)), reg::ok);
  EXPECT_EQ(to_host_path(u"R:\\set.qk7", host), not_ready);
  ASSERT_EQ(e.set_value(u"MediumPresent", reg::value::dword(1)), reg::ok);
  EXPECT_EQ(to_host_path(u"R:\\set.qk7", host), ok);
  EXPECT_EQ(host, root_.path() + "/usb/set.qk7");
  // An eject afterwards holds until the store changes again.
  ASSERT_TRUE(set_medium_present(u'R', false));
  EXPECT_EQ(to_host_path(u"R:\\set.qk7", host), not_ready);
}

TEST_F(PathMapping, HostPathsMapBackToTheDeepestDrive) {
  set_drives("F=" + d_ + "/inner");
  struct Case {
    std::string host;
    std::u16string windows;
  };
  const Case cases[] = {
      {c_, u"C:\\"},
      {c_ + "/a/b", u"C:\\a\\b"},
      {c_ + "/./a/../b:c", u"C:\\b\uF03Ac"},
      {d_ + "/inner/x", u"F:\\x"},
      {d_ + "/innerx", u"D:\\innerx"},
  };
  for (const Case& c : cases) {
    std::u16string windows;
    EXPECT_EQ(to_windows_path(c.host, windows), ok) << c.host;
    EXPECT_EQ(windows, c.windows);
  }
  std::u16string windows;
  EXPECT_EQ(to_windows_path("/surely/not/mapped", windows), path_not_found);
}

TEST_F(PathMapping, CurrentDirectoryIsAWindowsPath) {
  char saved[4096];
  ASSERT_NE(::getcwd(saved, sizeof saved), nullptr);
  root_.make("d/work");
  ASSERT_EQ(set_current_directory(u"D:\\work"), ok);
  std::u16string cwd;
  EXPECT_EQ(get_current_directory(cwd), ok);
  EXPECT_EQ(cwd, u"D:\\work");
  std::string host;
  EXPECT_EQ(to_host_path(u"\\rooted", host), ok);  // the current directory's drive
  EXPECT_EQ(host, d_ + "/rooted");
  // Relative paths are taken from it, and ".." stays on its drive.
  drive_entry drive;
  EXPECT_EQ(to_host_path(u"a\\b", host, &drive), ok);
  EXPECT_EQ(host, d_ + "/work/a/b");
  EXPECT_EQ(drive.letter, u'D');
  EXPECT_EQ(to_host_path(u"rel\\..\\..\\..\\x", host), ok);
  EXPECT_EQ(host, d_ + "/x");
  EXPECT_EQ(to_host_path(u".", host), ok);
  EXPECT_EQ(host, d_ + "/work");

  // From a folder outside every drive a relative path names nothing.
  ASSERT_EQ(::chdir(root_.path().c_str()), 0);
  EXPECT_EQ(to_host_path(u"c\\x", host), invalid_drive);
  EXPECT_EQ(host, "");
  ASSERT_EQ(::chdir(saved), 0);
}

TEST(DriveList, ParsesEntriesAndOptions) {
  std::vector<drive_entry> entries;
  parse_drive_list(
      "C=/;d:=/srv/data/;E=/media/usb,type=removable,label=BACKUP,serial=1a2b3c4d,fs=FAT32,"
      "acls=0,medium=0;//srv/share=/mnt/s;F=relative;G=/x,type=bogus;H;C=/root-again",
      entries);
  ASSERT_EQ(entries.size(), 4u);
  EXPECT_EQ(entries[0].letter, u'C');
  EXPECT_EQ(entries[0].folder, "/root-again");
  EXPECT_EQ(entries[1].letter, u'D');
  EXPECT_EQ(entries[1].folder, "/srv/data");
  const drive_entry& e = entries[2];
  EXPECT_EQ(e.kind, uint32_t(kind_removable));
  EXPECT_EQ(e.label, u"BACKUP");
  EXPECT_EQ(e.serial, 0x1a2b3c4du);
  EXPECT_EQ(e.file_system, u"FAT32");
  EXPECT_EQ(e.keeps_acls, false);
  EXPECT_FALSE(e.medium_present);
  EXPECT_EQ(entries[3].share, u"\\\\srv\\share");
}

TEST(DriveList, CdromDriveNamesItsDevice) {
  std::vector<drive_entry> entries;
  parse_drive_list("E=/mnt/cd,type=cdrom,device=/dev/sg3;F=/mnt/f,type=cdrom,device=relative",
                   entries);
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].kind, uint32_t(kind_cdrom));
  EXPECT_EQ(entries[0].device, "/dev/sg3");
}

TEST_F(PathMapping, DrivesComeFromTheSettingsStoreToo) {
  reg::key k;
  ASSERT_EQ(reg::key::create(reg::hive::local_machine, std::u16string(drives_settings_key) + u"\\G", k),
            reg::ok);
  k.set_value(u"Path", reg::value::text(from_utf8(root_.make("g"))));
  k.set_value(u"Type", reg::value::dword(kind_cdrom));
  ASSERT_EQ(reg::key::create(reg::hive::local_machine,
                             std::u16string(drives_settings_key) + u"\\backups", k),
            reg::ok);
  k.set_value(u"Share", reg::value::text(u"\\\\nas\\backups"));
  k.set_value(u"Path", reg::value::text(from_utf8(root_.make("nas"))));
  reload_drive_map();
  drive_entry g;
  ASSERT_TRUE(find_drive(u'g', g));
  EXPECT_EQ(g.kind, uint32_t(kind_cdrom));
  std::string host;
  EXPECT_EQ(to_host_path(u"\\\\NAS\\backups\\x", host), ok);
  EXPECT_EQ(host, root_.path() + "/nas/x");
  EXPECT_EQ(drive_letter_mask(), (1u << 2) | (1u << 3) | (1u << 6));
}

}  // namespace
}  // namespace qr::fs
