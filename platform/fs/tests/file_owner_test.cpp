// Which files a program trusts in a shared folder.
#include <gtest/gtest.h>
#include <unistd.h>

#include "platform/fs/file_owner.h"
#include "platform/fs/tests/drive_fixture.h"

namespace qr::fs {
namespace {

using FileOwner = DriveFixture;

TEST_F(FileOwner, OwnFileTrustedLinksAndMissingFilesNot) {
  write(c_ + "/mine.xml", "x");
  ASSERT_EQ(::symlink((c_ + "/mine.xml").c_str(), (c_ + "/link.xml").c_str()), 0);
  EXPECT_TRUE(owned_by_root_or_caller(u"C:\\mine.xml"));
  EXPECT_FALSE(owned_by_root_or_caller(u"C:\\link.xml"));
  EXPECT_FALSE(owned_by_root_or_caller(u"C:\\missing.xml"));
  EXPECT_FALSE(owned_by_root_or_caller(u"C:\\"));  // a folder is no table
}

TEST_F(FileOwner, FileOfAnotherUserIsNotTrusted) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root can give a file away";
  write(c_ + "/theirs.xml", "x");
  ASSERT_EQ(::chown((c_ + "/theirs.xml").c_str(), 65534, 65534), 0);
  EXPECT_FALSE(owned_by_root_or_caller(u"C:\\theirs.xml"));
  ASSERT_EQ(::chown((c_ + "/theirs.xml").c_str(), 0, 0), 0);
  EXPECT_TRUE(owned_by_root_or_caller(u"C:\\theirs.xml"));
}

}  // namespace
}  // namespace qr::fs
