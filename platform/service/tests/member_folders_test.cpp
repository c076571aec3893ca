// A member's own folder below the service's data/members: made for her by root, hers alone;
// what already holds her name is taken only when it is a folder of hers that nobody else may
// write, and is never followed or changed otherwise.

#include "platform/service/member_folders.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "platform/registry/tests/temp_folder.h"

namespace qr::service {
namespace {

constexpr uid_t member = 65534, other = 65533;
constexpr gid_t group = 65534;

struct stat status_of(const std::string& path) {
  struct stat st {};
  ::lstat(path.c_str(), &st);
  return st;
}

TEST(MemberFolders, UserNamesThatCannotNameAFolderAreRefused) {
  for (const char* name : {"", "a/b", ".", "..", ".hidden", "/"})
    EXPECT_FALSE(usable_folder_name(name)) << name;
  for (const char* name : {"alice", "qrmember1", "a.b", "x-y_z"})
    EXPECT_TRUE(usable_folder_name(name)) << name;
}

class MemberFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    if (::geteuid() != 0) GTEST_SKIP() << "folders are given to other users by root";
    members_ = root_.make("members");
    ::chmod(members_.c_str(), member_folders_mode);
    fd_ = ::open(members_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(fd_, 0);
  }
  void TearDown() override {
    if (fd_ >= 0) ::close(fd_);
  }
  bool make(const std::string& name, std::string& message) {
    return make_member_folder(fd_, name, member, group, members_ + "/" + name, message);
  }

  qr::testing::temp_folder root_;
  std::string members_;
  int fd_ = -1;
};

TEST_F(MemberFolder, AMissingFolderIsMadeHersAlone) {
  std::string message;
  ASSERT_TRUE(make("alice", message)) << message;
  const struct stat st = status_of(members_ + "/alice");
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_EQ(st.st_uid, member);
  EXPECT_EQ(st.st_gid, group);
  EXPECT_EQ(st.st_mode & 07777, member_folder_mode);
  // Asked again, her folder is answered as it is.
  EXPECT_TRUE(make("alice", message)) << message;
}

TEST_F(MemberFolder, WhatHoldsHerNameAndIsNotHersIsRefusedUntouched) {
  const std::string outside = root_.make("outside");
  ASSERT_EQ(::chown(outside.c_str(), member, group), 0);
  const mode_t outside_mode = status_of(outside).st_mode;
  enum class entry { folder, file, link };
  const struct {
    entry kind;
    uid_t owner;
    mode_t mode;
    const char* said;
  } cases[] = {
      {entry::folder, other, 0700, "belongs to user 65533"},   // another user's
      {entry::folder, member, 0777, "written by others"},      // hers, but others may write it
      {entry::file, member, 0600, "not the file or folder expected"},
      {entry::link, 0, 0, "symbolic link"},  // to a folder of hers
  };
  for (const auto& c : cases) {
    const std::string at = members_ + "/held";
    SCOPED_TRACE(c.said);
    std::filesystem::remove_all(at);
    if (c.kind == entry::link) {
      std::filesystem::create_directory_symlink(outside, at);
    } else {
      if (c.kind == entry::file)
        ::close(::open(at.c_str(), O_CREAT | O_WRONLY, 0600));
      else
        std::filesystem::create_directory(at);
      ASSERT_EQ(::chown(at.c_str(), c.owner, group), 0);
      ASSERT_EQ(::chmod(at.c_str(), c.mode), 0);
    }
    const struct stat before = status_of(at);
    std::string message;
    EXPECT_FALSE(make("held", message));
    EXPECT_NE(message.find(c.said), std::string::npos) << message;
    const struct stat after = status_of(at);
    EXPECT_EQ(after.st_uid, before.st_uid);
    EXPECT_EQ(after.st_mode, before.st_mode);
    EXPECT_EQ(status_of(outside).st_mode, outside_mode);
    EXPECT_EQ(status_of(outside).st_uid, member);
  }
}

}  // namespace
}  // namespace qr::service
