// What a verify reports, and how backups and restores fail: read errors, write errors,
// archive bits owed to a set that did not close, enciphered sets without their key, and the
// ACL slots of skipped items.

#include <signal.h>
#include <sys/resource.h>

#include <filesystem>
#include <memory>

#include "engine/bundle/transport_record.h"
#include "engine/item/acl_slots.h"
#include "engine/item/file_items.h"
#include "engine/item/tests/item_fixture.h"
#include "engine/item/verify_ahead.h"
#include "platform/fs/file_attributes.h"
#include "platform/fs/file_status.h"
#include "platform/fs/name_mapping.h"

namespace qr::engine::testing {
namespace {

uint32_t attributes_of(const char* windows) {
  return fs::get_file_attributes(fs::from_utf8(windows));
}

// Each case runs with the files compared in turn and with the compares on a pool of workers.
class Verify : public ItemTest, public ::testing::WithParamInterface<bool> {
 protected:
  void SetUp() override {
    ItemTest::SetUp();
    write_host_file(c_host() + "/v/a.bin", pattern_bytes(70000));
    write_host_file(c_host() + "/v/empty.txt", {});
    ASSERT_NO_FATAL_FAILURE(backup({"C:\\v\\a.bin", "C:\\v\\empty.txt"}));
    if (GetParam()) pool_ = std::make_unique<verify_ahead>(2);
    job_.compares = pool_.get();
  }
  void TearDown() override {
    job_.compares = nullptr;
    pool_.reset();
    ItemTest::TearDown();
  }
  std::unique_ptr<verify_ahead> pool_;
};

INSTANTIATE_TEST_SUITE_P(InTurnAndOnWorkers, Verify, ::testing::Bool());

TEST_P(Verify, AnUnchangedFileVerifies) {
  ASSERT_NO_FATAL_FAILURE(read_back(bundle::op_verify));
  EXPECT_FALSE(job_.verify_error_seen) << ::testing::PrintToString(messages());
  EXPECT_TRUE(saw_message("Verify: C:\\v\\a.bin"));
}

TEST_P(Verify, ReportsAChangedByte) {
  std::vector<uint8_t> bytes = read_host_file(c_host() + "/v/a.bin");
  bytes[65000] ^= 0x40;
  write_host_file(c_host() + "/v/a.bin", bytes);
  ASSERT_NO_FATAL_FAILURE(read_back(bundle::op_verify));
  EXPECT_TRUE(job_.verify_error_seen);
  EXPECT_TRUE(saw_message("File mismatch: C:\\v\\a.bin"));
}

TEST_P(Verify, ReportsAChangedSize) {
  std::vector<uint8_t> bytes = read_host_file(c_host() + "/v/a.bin");
  bytes.push_back(0);
  write_host_file(c_host() + "/v/a.bin", bytes);
  write_host_file(c_host() + "/v/empty.txt", {1});
  ASSERT_NO_FATAL_FAILURE(read_back(bundle::op_verify));
  EXPECT_TRUE(job_.verify_error_seen);
  EXPECT_TRUE(saw_message("File mismatch: C:\\v\\a.bin"));
  EXPECT_TRUE(saw_message("File mismatch: C:\\v\\empty.txt"));
}

TEST_P(Verify, ReportsAShorterFile) {
  std::vector<uint8_t> bytes = read_host_file(c_host() + "/v/a.bin");
  bytes.resize(100);
  write_host_file(c_host() + "/v/a.bin", bytes);
  ASSERT_NO_FATAL_FAILURE(read_back(bundle::op_verify));
  EXPECT_TRUE(saw_message("File mismatch: C:\\v\\a.bin"));
}

TEST_P(Verify, ReportsMissingFiles) {
  std::filesystem::remove(c_host() + "/v/a.bin");
  std::filesystem::remove(c_host() + "/v/empty.txt");
  ASSERT_NO_FATAL_FAILURE(read_back(bundle::op_verify));
  EXPECT_TRUE(job_.verify_error_seen);
  EXPECT_TRUE(saw_message("File Not Found: C:\\v\\a.bin"));
  EXPECT_TRUE(saw_message("File Not Found: C:\\v\\empty.txt"));
}

TEST_F(ItemTest, ArchiveBitsClearOnlyAfterTheSetClosedWell) {
  write_host_file(c_host() + "/a/kept.txt", pattern_bytes(600));
  write_host_file(c_host() + "/a/cleared.txt", pattern_bytes(600, 2));
  ASSERT_TRUE(attributes_of("C:\\a\\kept.txt") & fs::attr_archive);

  // A set whose device lost data does not close well: the bits stay.
  device_.room = 100;
  ASSERT_TRUE(open_set(bundle::op_backup));
  bundle::set_field(transport_->path, "file://C:\\a\\kept.txt");
  backup_file(transport_.get(), "bndplain", false);
  EXPECT_TRUE(attributes_of("C:\\a\\kept.txt") & fs::attr_archive);
  EXPECT_NE(close_set(), 0);
  EXPECT_TRUE(attributes_of("C:\\a\\kept.txt") & fs::attr_archive);

  device_.room = -1;
  ASSERT_NO_FATAL_FAILURE(backup({"C:\\a\\cleared.txt"}));
  EXPECT_FALSE(attributes_of("C:\\a\\cleared.txt") & fs::attr_archive);
}

TEST_F(ItemTest, AFileThatCannotBeReadWholeFailsItsItemAndKeepsItsArchiveBit) {
  write_host_file(c_host() + "/a/shrunk.txt", pattern_bytes(40000));
  // The listing saw the file larger than it now is.
  job_.find_scan_item = [](const unistr& path, file_info& info) {
    if (path.str() != "C:\\a\\shrunk.txt") return false;
    info.clear();
    info.set_name(u"shrunk.txt");
    info.size = bigint(uint64_t(50000));
    info.attributes = fs::attr_archive;
    return true;
  };
  ASSERT_NO_FATAL_FAILURE(backup({"C:\\a\\shrunk.txt"}));
  EXPECT_TRUE(job_.item_errors_seen);
  EXPECT_TRUE(saw_message("C:\\a\\shrunk.txt: File read bytes error: bndplain"));
  EXPECT_TRUE(attributes_of("C:\\a\\shrunk.txt") & fs::attr_archive);
}

TEST_F(ItemTest, FilePatternsFilterFilesAndFolderPathsDoNot) {
  write_host_file(c_host() + "/p/keep.doc", pattern_bytes(10));
  write_host_file(c_host() + "/p/skip.tmp", pattern_bytes(10));
  write_host_file(c_host() + "/p/other.txt", pattern_bytes(10));
  params_.inclusions = {"C:\\p"};  // folder paths select; they never exclude a file
  params_.default_exclusions = {"*.tmp"};
  params_.include_patterns = {"*.doc", "*.tmp"};
  ASSERT_NO_FATAL_FAILURE(backup({"C:\\p\\keep.doc", "C:\\p\\skip.tmp", "C:\\p\\other.txt"}));
  EXPECT_TRUE(saw_message("Backup: C:\\p\\keep.doc"));
  EXPECT_TRUE(saw_message("Excluding file: C:\\p\\skip.tmp, size: 10 bytes"));
  EXPECT_TRUE(saw_message("Excluding file: C:\\p\\other.txt, size: 10 bytes"));
}

TEST_F(ItemTest, AFailedRestoreWriteLeavesNoPartialFile) {
  write_host_file(c_host() + "/w/big.bin", pattern_bytes(300000));
  ASSERT_NO_FATAL_FAILURE(backup({"C:\\w\\big.bin"}));
  params_.alt_path = "D:\\r";
  rlimit saved;
  getrlimit(RLIMIT_FSIZE, &saved);
  signal(SIGXFSZ, SIG_IGN);
  rlimit limit = saved;
  limit.rlim_cur = 100000;
  setrlimit(RLIMIT_FSIZE, &limit);
  read_back(bundle::op_restore);
  setrlimit(RLIMIT_FSIZE, &saved);
  EXPECT_FALSE(std::filesystem::exists(d_host() + "/r/w/big.bin"));
  EXPECT_TRUE(std::filesystem::is_empty(d_host() + "/r/w"));
  EXPECT_TRUE(saw_message("File write error: -1 on file D:\\r\\w\\big.bin"));
  EXPECT_TRUE(saw_message("The incomplete file was removed: D:\\r\\w\\big.bin"));
  EXPECT_TRUE(job_.item_errors_seen);
}

TEST_F(ItemTest, ExistingFilesFollowTheExistRule) {
  write_host_file(c_host() + "/e/a.txt", pattern_bytes(100));
  ASSERT_NO_FATAL_FAILURE(backup({"C:\\e\\a.txt"}));
  write_host_file(c_host() + "/e/a.txt", {'n', 'e', 'w'});
  std::filesystem::last_write_time(c_host() + "/e/a.txt",
                                    std::filesystem::file_time_type::clock::now() + std::chrono::hours(1));
  params_.exist_action = exist_never_replace;
  ASSERT_NO_FATAL_FAILURE(read_back(bundle::op_restore));
  EXPECT_TRUE(saw_message("File exists: C:\\e\\a.txt"));
  EXPECT_TRUE(job_.restore_warning_seen);
  EXPECT_EQ(read_host_file(c_host() + "/e/a.txt").size(), 3u);

  params_.exist_action = exist_replace_older;  // the file on disk is newer
  ASSERT_NO_FATAL_FAILURE(read_back(bundle::op_restore));
  EXPECT_TRUE(saw_message("Existing file is more recent: C:\\e\\a.txt"));

  params_.exist_action = exist_always_replace;
  ASSERT_NO_FATAL_FAILURE(read_back(bundle::op_restore));
  EXPECT_EQ(read_host_file(c_host() + "/e/a.txt"), pattern_bytes(100));
}

TEST_F(ItemTest, SkippedItemsFreeTheirAclSlots) {
  std::vector<std::string> paths;
  for (int i = 0; i < 20; ++i) {
    const std::string name = "f" + std::to_string(i) + ".txt";
    write_host_file(c_host() + "/s/" + name, pattern_bytes(10, uint8_t(i)));
    paths.push_back("C:\\s\\" + name);
  }
  int status = -1;
  run_command("setfacl -m u:65534:rwx " + quoted(c_host() + "/s/f19.txt"), &status);
  ASSERT_EQ(status, 0);
  const std::string acl = run_command("getfacl -cpn " + quoted(c_host() + "/s/f19.txt"));
  ASSERT_NO_FATAL_FAILURE(backup(paths));
  // Every existing file is skipped by the rule; each had its descriptor collected.
  params_.exist_action = exist_never_replace;
  ASSERT_NO_FATAL_FAILURE(read_back(bundle::op_restore));
  EXPECT_EQ(acl_slots_in_use(), 0);
  // So the last file still gets its ACL when it is restored after all.
  std::filesystem::remove(c_host() + "/s/f19.txt");
  ASSERT_NO_FATAL_FAILURE(read_back(bundle::op_restore));
  EXPECT_EQ(run_command("getfacl -cpn " + quoted(c_host() + "/s/f19.txt")), acl);
  EXPECT_EQ(acl_slots_in_use(), 0);
}

TEST_F(ItemTest, WithoutRestoreAclTheSideStreamIsReadAndDropped) {
  write_host_file(c_host() + "/n/a.txt", pattern_bytes(100));
  ASSERT_EQ(std::system(("setfacl -m u:65534:rwx " + quoted(c_host() + "/n/a.txt")).c_str()), 0);
  ASSERT_NO_FATAL_FAILURE(backup({"C:\\n\\a.txt"}));
  params_.alt_path = "D:\\r";
  params_.restore_acl = 0;
  ASSERT_NO_FATAL_FAILURE(read_back(bundle::op_restore));
  EXPECT_EQ(read_host_file(d_host() + "/r/n/a.txt"), pattern_bytes(100));
  EXPECT_EQ(run_command("getfacl -cpn --skip-base " + quoted(d_host() + "/r/n/a.txt")), "");
  EXPECT_EQ(acl_slots_in_use(), 0);
}

TEST_F(ItemTest, AnEncipheredSetWithoutItsKeyRestoresNothing) {
  write_host_file(c_host() + "/k/a.txt", pattern_bytes(5000));
  ASSERT_NO_FATAL_FAILURE(backup({"C:\\k\\a.txt"}, "right key"));
  params_.alt_path = "D:\\r";

  ASSERT_NO_FATAL_FAILURE(read_back(bundle::op_restore));
  EXPECT_TRUE(job_.key_failure_seen);
  EXPECT_TRUE(saw_message("The backup set is encrypted and no key was given"));
  EXPECT_FALSE(std::filesystem::exists(d_host() + "/r/k/a.txt"));

  ASSERT_TRUE(open_set(bundle::op_restore, "wrong key"));
  EXPECT_EQ(session_.next_item(*transport_), 1);
  close_set();
  EXPECT_TRUE(session_.key_rejected());
  EXPECT_FALSE(std::filesystem::exists(d_host() + "/r/k/a.txt"));
}

}  // namespace
}  // namespace qr::engine::testing
