#include "platform/fs/file_ops.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/fs/name_mapping.h"
#include "platform/fs/pending_renames.h"
#include "platform/fs/special_folders.h"
#include "platform/fs/tests/drive_fixture.h"
#include "platform/fs/volume_info.h"
#include "platform/registry/reg_key.h"

namespace qr::fs {
namespace {

using qr::testing::read_file;

using FileOps = DriveFixture;

TEST_F(FileOps, TextStreamsWriteCrLfAndBinaryStreamsDoNot) {
  FILE* text = open_stream(u"D:\\log.txt", "w");
  ASSERT_NE(text, nullptr);
  fputs("one\ntwo\n", text);
  fclose(text);
  EXPECT_EQ(read_file(d_ + "/log.txt"), "one\r\ntwo\r\n");

  FILE* more = open_stream(u"D:\\log.txt", "a");
  ASSERT_NE(more, nullptr);
  fputs("three\n", more);
  fclose(more);
  EXPECT_EQ(read_file(d_ + "/log.txt"), "one\r\ntwo\r\nthree\r\n");

  FILE* binary = open_stream(u"D:\\raw", "wb");
  ASSERT_NE(binary, nullptr);
  fputs("a\nb", binary);
  fclose(binary);
  EXPECT_EQ(read_file(d_ + "/raw"), "a\nb");

  result error = ok;
  EXPECT_EQ(open_stream(u"D:\\missing", "r", &error), nullptr);
  EXPECT_EQ(error, file_not_found);
  EXPECT_EQ(open_stream(u"D:\\raw", "x", &error), nullptr);
  EXPECT_EQ(error, invalid_parameter);
}

TEST_F(FileOps, OpenDispositions) {
  int fd = -1;
  EXPECT_EQ(open_file(u"D:\\f", access::read, disposition::open_existing, fd), file_not_found);
  ASSERT_EQ(open_file(u"D:\\f", access::write, disposition::create_new, fd), ok);
  ASSERT_EQ(::write(fd, "12345", 5), 5);
  ::close(fd);
  EXPECT_EQ(open_file(u"D:\\f", access::write, disposition::create_new, fd), file_exists);
  ASSERT_EQ(open_file(u"D:\\f", access::read_write, disposition::open_always, fd), ok);
  ::close(fd);
  EXPECT_EQ(read_file(d_ + "/f"), "12345");
  ASSERT_EQ(open_file(u"D:\\f", access::write, disposition::truncate_existing, fd), ok);
  ::close(fd);
  EXPECT_EQ(read_file(d_ + "/f"), "");
}

TEST_F(FileOps, OpensNeverLeaveTheDrive) {
  const std::string outside = root_.make("outside");
  write(outside + "/secret.txt", "secret");
  root_.make("d/sub");
  std::filesystem::create_symlink(outside, d_ + "/absolute");
  std::filesystem::create_symlink("../../outside", d_ + "/sub/relative");
  std::filesystem::create_symlink(outside + "/secret.txt", d_ + "/leaf");
  std::filesystem::create_symlink(outside + "/made.txt", d_ + "/dangling");

  const char16_t* escapes[] = {u"D:\\absolute\\secret.txt", u"D:\\sub\\relative\\secret.txt",
                               u"D:\\leaf", u"D:\\dangling"};
  for (const char16_t* path : escapes) {
    SCOPED_TRACE(to_utf8(path));
    int fd = -1;
    if (open_file(path, access::read, disposition::open_existing, fd) == ok) {
      char buffer[16] = {};
      const ssize_t n = ::read(fd, buffer, sizeof buffer);
      EXPECT_NE(std::string(buffer, size_t(std::max<ssize_t>(0, n))), "secret");
      ::close(fd);
    }
    if (open_file(path, access::write, disposition::open_always, fd) == ok) ::close(fd);
    if (FILE* f = open_stream(path, "w")) fclose(f);
    if (FILE* f = open_stream(path, "ab")) fclose(f);
  }
  EXPECT_EQ(read_file(outside + "/secret.txt"), "secret");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(outside), {}), 1);

  // A relative name needs a current directory on a drive.
  char saved[4096];
  ASSERT_NE(::getcwd(saved, sizeof saved), nullptr);
  write(d_ + "/here.txt", "here");
  ASSERT_EQ(::chdir(d_.c_str()), 0);
  FILE* here = open_stream(u"here.txt", "rb");
  EXPECT_NE(here, nullptr);
  if (here) fclose(here);
  ASSERT_EQ(::chdir(outside.c_str()), 0);
  result error = ok;
  EXPECT_EQ(open_stream(u"secret.txt", "rb", &error), nullptr);
  EXPECT_EQ(error, invalid_drive);
  int fd = -1;
  EXPECT_EQ(open_file(u"secret.txt", access::read, disposition::open_existing, fd), invalid_drive);
  EXPECT_EQ(fd, -1);
  ASSERT_EQ(::chdir(saved), 0);
}

TEST_F(FileOps, FoldersAndRenames) {
  EXPECT_EQ(create_directory(u"D:\\dir"), ok);
  EXPECT_EQ(create_directory(u"D:\\dir"), already_exists);
  write(d_ + "/dir/a", "a");
  write(d_ + "/b", "b");
  EXPECT_EQ(remove_directory(u"D:\\dir"), dir_not_empty);
  EXPECT_EQ(delete_file(u"D:\\dir"), access_denied);
  EXPECT_EQ(move_file(u"D:\\b", u"D:\\dir\\a", false), already_exists);
  EXPECT_EQ(move_file(u"D:\\b", u"D:\\dir\\a", true), ok);
  EXPECT_EQ(read_file(d_ + "/dir/a"), "b");
  EXPECT_EQ(delete_file(u"D:\\dir\\a"), ok);
  EXPECT_EQ(delete_file(u"D:\\dir\\a"), file_not_found);
  EXPECT_EQ(remove_directory(u"D:\\dir"), ok);
}

TEST_F(FileOps, VolumeFactsFollowTheDriveMap) {
  set_drives("E=" + root_.make("usb") + ",type=removable,label=BACKUP,serial=1a2b3c4d,fs=FAT32,acls=0");
  volume_information info;
  ASSERT_EQ(get_volume_information(u"E:\\", info), ok);
  EXPECT_EQ(info.label, u"BACKUP");
  EXPECT_EQ(info.serial, 0x1a2b3c4du);
  EXPECT_EQ(info.file_system, u"FAT32");
  EXPECT_EQ(info.flags & volume_persistent_acls, 0u);
  EXPECT_EQ(get_drive_type(u"E:\\"), uint32_t(kind_removable));
  EXPECT_EQ(get_drive_type(u"D:\\"), uint32_t(kind_fixed));
  EXPECT_EQ(get_drive_type(u"Q:\\"), uint32_t(kind_no_root_dir));

  volume_information c_info, d_info;
  ASSERT_EQ(get_volume_information(u"C:", c_info), ok);
  ASSERT_EQ(get_volume_information(u"D:\\", d_info), ok);
  EXPECT_NE(c_info.serial, d_info.serial);  // two folders, two volumes

  uint64_t free_to_caller = 0, total = 0, total_free = 0;
  ASSERT_EQ(get_disk_free_space(u"D:\\", free_to_caller, total, total_free), ok);
  EXPECT_GT(total, 0u);
  EXPECT_LE(free_to_caller, total_free);
  EXPECT_LE(total_free, total);

  ASSERT_TRUE(set_medium_present(u'E', false));
  EXPECT_EQ(get_volume_information(u"E:\\", info), not_ready);
  EXPECT_EQ(get_disk_free_space(u"E:\\", free_to_caller, total, total_free), not_ready);
  EXPECT_EQ(get_drive_type(u"E:\\"), uint32_t(kind_removable));
}

TEST_F(FileOps, SpecialFoldersFollowHomeAndSettings) {
  const std::string home = root_.make("c/program");
  ::setenv("QR_HOME", home.c_str(), 1);
  std::u16string path;
  ASSERT_EQ(program_folder(path), ok);
  EXPECT_EQ(path, u"C:\\program");
  ASSERT_EQ(windows_folder(path), ok);
  EXPECT_EQ(path, u"C:\\program\\windows");
  ASSERT_EQ(system_folder(path), ok);
  EXPECT_EQ(path, u"C:\\program\\windows\\system32");

  reg::key k;
  ASSERT_EQ(reg::key::create(reg::hive::local_machine, platform_settings_key, k), reg::ok);
  ASSERT_EQ(k.set_value(u"WindowsFolder", reg::value::text(u"/elsewhere/win/")), reg::ok);
  EXPECT_EQ(windows_folder_host(), "/elsewhere/win");
  EXPECT_EQ(system_folder_host(), "/elsewhere/win/system32");
  EXPECT_EQ(windows_folder(path), path_not_found);  // C: is the test folder, not "/"
  ::unsetenv("QR_HOME");
  EXPECT_NE(program_file_host().find("platform_fs_tests"), std::string::npos);
}

TEST_F(FileOps, ReplaceAtRestartHappensWhenApplied) {
  ::setenv("QR_HOME", root_.make("c/program").c_str(), 1);
  write(d_ + "/file.dll", "old");
  write(d_ + "/file.dl0", "new");
  write(d_ + "/doomed", "x");
  ASSERT_EQ(schedule_replace_at_restart(u"D:\\file.dl0", u"D:\\file.dll"), ok);
  ASSERT_EQ(schedule_replace_at_restart(u"D:\\doomed", u""), ok);
  ASSERT_EQ(schedule_replace_at_restart(u"D:\\absent", u"D:\\x"), ok);
  EXPECT_EQ(read_file(d_ + "/file.dll"), "old");  // nothing happens before the restart

  EXPECT_EQ(apply_pending_renames(), 1);  // the absent source
  EXPECT_EQ(read_file(d_ + "/file.dll"), "new");
  EXPECT_NE(::access((d_ + "/doomed").c_str(), F_OK), 0);
  EXPECT_EQ(apply_pending_renames(), 0);  // the list is empty now
  ::unsetenv("QR_HOME");
}

TEST_F(FileOps, ReplaceAtRestartRecordsAbsolutePaths) {
  ::setenv("QR_HOME", root_.make("c/program").c_str(), 1);
  char saved[4096];
  ASSERT_NE(::getcwd(saved, sizeof saved), nullptr);
  root_.make("d/work");
  write(d_ + "/work/new.dll", "new");
  write(d_ + "/work/stale", "x");

  // Relative names are taken from the caller's current directory, on a drive...
  ASSERT_EQ(::chdir((d_ + "/work").c_str()), 0);
  ASSERT_EQ(schedule_replace_at_restart(u"new.dll", u"..\\work\\file.dll"), ok);
  ASSERT_EQ(schedule_replace_at_restart(u"stale", u""), ok);
  // ...and refused from a folder outside every drive.
  ASSERT_EQ(::chdir(root_.path().c_str()), 0);
  EXPECT_EQ(schedule_replace_at_restart(u"d\\work\\stale", u""), invalid_drive);
  EXPECT_EQ(schedule_replace_at_restart(u"D:\\work\\stale", u"elsewhere"), invalid_drive);
  EXPECT_EQ(read_file(pending_renames_path()),
            d_ + "/work/new.dll" + '\0' + d_ + "/work/file.dll" + '\0' + d_ + "/work/stale" +
                '\0' + '\0');

  // A relative record (as an older list may hold) is dropped, not taken from wherever the
  // service starts.
  write(root_.path() + "/victim", "keep");
  {
    std::ofstream list(pending_renames_path(), std::ios::binary | std::ios::app);
    list << "victim" << '\0' << '\0';
  }
  EXPECT_EQ(apply_pending_renames(), 1);
  EXPECT_EQ(read_file(d_ + "/work/file.dll"), "new");
  EXPECT_NE(::access((d_ + "/work/stale").c_str(), F_OK), 0);
  EXPECT_EQ(read_file(root_.path() + "/victim"), "keep");
  ASSERT_EQ(::chdir(saved), 0);
  ::unsetenv("QR_HOME");
}

}  // namespace
}  // namespace qr::fs
