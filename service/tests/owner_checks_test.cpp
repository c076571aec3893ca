// Who may change a set or delete a job log: the user the service recorded for it, or an
// administrator; for one older than the records, the user whose job made its folder or file,
// never through a link and never when root owns it.

#include "service/owner_checks.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "engine/job_owners.h"
#include "platform/registry/tests/temp_folder.h"

namespace qr::host {
namespace {

sec::identity user(uint32_t uid) {
  sec::identity who;
  who.uid = who.gid = uid;
  return who;
}

class OwnerChecks : public ::testing::Test {
 protected:
  void SetUp() override {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to give folders to other users";
    ::setenv("QR_REGISTRY_ROOT", folder_.make("registry").c_str(), 1);
    data_ = folder_.make("Data");
    logs_ = folder_.make("logs");
  }
  void TearDown() override { ::unsetenv("QR_REGISTRY_ROOT"); }

  // A job folder of `uid`'s in Data/, or a log of theirs in logs/.
  void folder_of(const std::string& key, uid_t uid) {
    const std::string path = data_ + "/" + key;
    std::filesystem::create_directory(path);
    ASSERT_EQ(::chown(path.c_str(), uid, uid), 0);
  }
  void log_of(const std::string& name, uid_t uid) {
    const std::string path = logs_ + "/" + name;
    std::ofstream(path) << "log";
    ASSERT_EQ(::chown(path.c_str(), uid, uid), 0);
  }
  int open_folder(const std::string& path) { return ::open(path.c_str(), O_RDONLY | O_DIRECTORY); }

  qr::testing::temp_folder folder_;
  std::string data_, logs_;
};

TEST_F(OwnerChecks, TheRecordedUserOrAnAdministratorChangesASet) {
  const int data = open_folder(data_);
  ASSERT_TRUE(engine::record_owner({"6a3f0001"}, "6a3f0001.txt", 65531));
  // The record wins over the folder's owner (root's, as the service keeps it).
  folder_of("6a3f0001", 0);
  EXPECT_TRUE(may_change_set(user(65531), "6a3f0001", data));
  EXPECT_FALSE(may_change_set(user(65532), "6a3f0001", data));
  EXPECT_TRUE(may_change_set(user(0), "6a3f0001", data));
  // Older sets: their folder's owner, unless that is root; never through a link.
  folder_of("6a3f0002", 65532);
  folder_of("6a3f0003", 0);
  ASSERT_EQ(::symlink((data_ + "/6a3f0002").c_str(), (data_ + "/6a3f0004").c_str()), 0);
  EXPECT_TRUE(may_change_set(user(65532), "6a3f0002", data));
  EXPECT_FALSE(may_change_set(user(65531), "6a3f0002", data));
  EXPECT_FALSE(may_change_set(user(65532), "6a3f0003", data));
  EXPECT_FALSE(may_change_set(user(65532), "6a3f0004", data));
  EXPECT_FALSE(may_change_set(user(65532), "6a3f0005", data));  // no record, no folder
  EXPECT_FALSE(may_change_set(user(65532), "../Data/6a3f0002", data));
  EXPECT_FALSE(may_change_set(user(65532), "6a3f0002", -1));
  ::close(data);
}

TEST_F(OwnerChecks, TheRecordedUserOrAnAdministratorDeletesALog) {
  const int logs = open_folder(logs_);
  ASSERT_TRUE(engine::record_owner({}, "6a3f0001.txt", 65531));
  log_of("6a3f0001.txt", 0);
  EXPECT_TRUE(may_delete_log(user(65531), "6a3f0001.txt", logs));
  EXPECT_FALSE(may_delete_log(user(65532), "6a3f0001.txt", logs));
  EXPECT_TRUE(may_delete_log(user(0), "6a3f0001.txt", logs));
  log_of("6a3f0002.txt", 65532);
  ASSERT_EQ(::symlink((logs_ + "/6a3f0002.txt").c_str(), (logs_ + "/6a3f0003.txt").c_str()), 0);
  EXPECT_TRUE(may_delete_log(user(65532), "6a3f0002.txt", logs));
  EXPECT_FALSE(may_delete_log(user(65531), "6a3f0002.txt", logs));
  EXPECT_FALSE(may_delete_log(user(65532), "6a3f0003.txt", logs));
  EXPECT_FALSE(may_delete_log(user(65532), "6a3f0009.txt", logs));
  ::close(logs);
}

}  // namespace
}  // namespace qr::host
