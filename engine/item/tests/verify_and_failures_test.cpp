// What a verify reports, and how backups and restores fail: read errors, write errors,
// archive bits owed to a set that did not close, enciphered sets without their key, and the
// ACL slots of skipped items.

#include <signal.h>
#include <sys/stat.h>
#include <sys/resource.h>
#include <zlib.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <ostream>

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

// How a verify runs: the files compared in turn (no workers) or on a pool, from a set stored
// compressed or not, plain or enciphered.
struct verify_case {
  const char* name;
  unsigned workers;  // 0: no pool
  bool compress;
  const char* key;
};

const verify_case verify_cases[] = {
    {"InTurn", 0, true, ""},
    {"OneWorker", 1, true, ""},
    {"FourWorkers", 4, true, ""},
    {"InTurnStored", 0, false, ""},
    {"FourWorkersStored", 4, false, ""},
    {"InTurnEnciphered", 0, true, "s3cret key"},
    {"FourWorkersEnciphered", 4, true, "s3cret key"},
};

// A file of `size` bytes that compresses, different for each seed.
std::vector<uint8_t> text_bytes(size_t size, unsigned seed) {
  std::vector<uint8_t> bytes(size);
  for (size_t i = 0; i < size; ++i) bytes[i] = uint8_t('a' + (i * 7 + i / 13 + seed) % 26);
  return bytes;
}

class Verify : public ItemTest, public ::testing::WithParamInterface<verify_case> {
 protected:
  void SetUp() override {
    ItemTest::SetUp();
    params_.compress_files = GetParam().compress;
  }
  void TearDown() override {
    job_.compares = nullptr;
    pool_.reset();
    ItemTest::TearDown();
  }
  void backup_files(const std::vector<std::string>& paths) {
    ASSERT_NO_FATAL_FAILURE(backup(paths, GetParam().key));
  }
  void backup_two() {
    write_host_file(c_host() + "/v/a.bin", pattern_bytes(70000));
    write_host_file(c_host() + "/v/empty.txt", {});
    ASSERT_NO_FATAL_FAILURE(backup_files({"C:\\v\\a.bin", "C:\\v\\empty.txt"}));
  }
  // Verifies the set on `workers` (0: in turn, whatever the case says).
  void verify(unsigned workers) {
    pool_ = workers > 0 ? std::make_unique<verify_ahead>(workers) : nullptr;
    job_.compares = pool_.get();
    ASSERT_NO_FATAL_FAILURE(read_back(bundle::op_verify, GetParam().key));
    job_.compares = nullptr;
    pool_.reset();
  }
  void verify() { verify(GetParam().workers); }

  // What a verify reports: its messages, file counts and outcome flags. (Its byte counts
  // differ: a compare in turn stops reading the stored data at the first difference.)
  struct report {
    std::vector<std::string> messages;
    int64_t files_finished, files_processed;
    bool verify_error_seen, item_errors_seen;
    bool operator==(const report&) const = default;
    friend void PrintTo(const report& r, std::ostream* out) {
      *out << ::testing::PrintToString(r.messages) << " files " << r.files_finished << "/"
           << r.files_processed << (r.verify_error_seen ? " verify error" : "")
           << (r.item_errors_seen ? " item error" : "");
    }
  };
  // Verifies on `workers` and takes what it reported, starting afresh.
  report verified(unsigned workers) {
    clear_messages();
    job_.own_counters = {};
    job_.verify_error_seen = job_.item_errors_seen = false;
    verify(workers);
    const item_counters& c = job_.count();
    return {messages(), c.files_finished, c.files_processed, job_.verify_error_seen,
            job_.item_errors_seen};
  }

  std::unique_ptr<verify_ahead> pool_;
};

INSTANTIATE_TEST_SUITE_P(Ways, Verify, ::testing::ValuesIn(verify_cases),
                         [](const ::testing::TestParamInfo<verify_case>& tested) {
                           return std::string(tested.param.name);
                         });

TEST_P(Verify, AnUnchangedFileVerifies) {
  ASSERT_NO_FATAL_FAILURE(backup_two());
  ASSERT_NO_FATAL_FAILURE(verify());
  EXPECT_FALSE(job_.verify_error_seen) << ::testing::PrintToString(messages());
  EXPECT_TRUE(saw_message("Verify: C:\\v\\a.bin"));
}

TEST_P(Verify, ReportsAChangedByte) {
  ASSERT_NO_FATAL_FAILURE(backup_two());
  std::vector<uint8_t> bytes = read_host_file(c_host() + "/v/a.bin");
  bytes[65000] ^= 0x40;
  write_host_file(c_host() + "/v/a.bin", bytes);
  ASSERT_NO_FATAL_FAILURE(verify());
  EXPECT_TRUE(job_.verify_error_seen);
  EXPECT_TRUE(saw_message("File mismatch: C:\\v\\a.bin"));
}

TEST_P(Verify, ReportsAChangedSize) {
  ASSERT_NO_FATAL_FAILURE(backup_two());
  std::vector<uint8_t> bytes = read_host_file(c_host() + "/v/a.bin");
  bytes.push_back(0);
  write_host_file(c_host() + "/v/a.bin", bytes);
  write_host_file(c_host() + "/v/empty.txt", {1});
  ASSERT_NO_FATAL_FAILURE(verify());
  EXPECT_TRUE(job_.verify_error_seen);
  EXPECT_TRUE(saw_message("File mismatch: C:\\v\\a.bin"));
  EXPECT_TRUE(saw_message("File mismatch: C:\\v\\empty.txt"));
}

TEST_P(Verify, ReportsAShorterFile) {
  ASSERT_NO_FATAL_FAILURE(backup_two());
  std::vector<uint8_t> bytes = read_host_file(c_host() + "/v/a.bin");
  bytes.resize(100);
  write_host_file(c_host() + "/v/a.bin", bytes);
  ASSERT_NO_FATAL_FAILURE(verify());
  EXPECT_TRUE(saw_message("File mismatch: C:\\v\\a.bin"));
}

TEST_P(Verify, ReportsMissingFiles) {
  ASSERT_NO_FATAL_FAILURE(backup_two());
  std::filesystem::remove(c_host() + "/v/a.bin");
  std::filesystem::remove(c_host() + "/v/empty.txt");
  ASSERT_NO_FATAL_FAILURE(verify());
  EXPECT_TRUE(job_.verify_error_seen);
  EXPECT_TRUE(saw_message("File Not Found: C:\\v\\a.bin"));
  EXPECT_TRUE(saw_message("File Not Found: C:\\v\\empty.txt"));
}

// Many files, small and large (a large one's body fills more chunks than a feed holds), some
// changed early or late, some gone, a link among them: a pool reports the same messages in
// the same order, and counts the same, as a verify in turn.
TEST_P(Verify, ReportsAsAVerifyInTurnDoes) {
  std::vector<std::string> paths;
  int64_t stored_bytes = 2;  // the link's target text
  for (unsigned i = 0; i < 40; ++i) {
    const size_t size = i % 7 == 3 ? 700000 + i : i % 5 == 0 ? 0 : 100 + i * 997;
    write_host_file(c_host() + "/m/f" + std::to_string(i), text_bytes(size, i));
    paths.push_back("C:\\m\\f" + std::to_string(i));
    stored_bytes += int64_t(size);
  }
  std::filesystem::create_symlink("f1", c_host() + "/m/link");
  paths.insert(paths.begin() + 20, "C:\\m\\link");
  ASSERT_NO_FATAL_FAILURE(backup_files(paths));
  for (unsigned i : {2u, 10u, 24u, 31u}) {  // a byte changed, first or last
    std::vector<uint8_t> bytes = read_host_file(c_host() + "/m/f" + std::to_string(i));
    bytes[i % 2 == 0 ? 0 : bytes.size() - 1] ^= 1;
    write_host_file(c_host() + "/m/f" + std::to_string(i), bytes);
  }
  write_host_file(c_host() + "/m/f5", {'x'});  // was empty
  write_host_file(c_host() + "/m/f17", text_bytes(17 * 997, 17));  // shorter
  std::vector<uint8_t> longer = read_host_file(c_host() + "/m/f38");
  longer.push_back(longer.back());
  write_host_file(c_host() + "/m/f38", longer);
  for (unsigned i : {3u, 8u, 35u}) std::filesystem::remove(c_host() + "/m/f" + std::to_string(i));

  const report in_turn = verified(0);
  EXPECT_EQ(in_turn.messages.size(), paths.size());
  EXPECT_EQ(in_turn.files_finished, int64_t(paths.size()) - 10);
  EXPECT_TRUE(in_turn.verify_error_seen);
  for (int round = 0; round < 3; ++round) {
    EXPECT_EQ(verified(GetParam().workers), in_turn);
    // A pool reads every file's stored data to its end, as the job thread did when it
    // inflated the data itself, and counts all of it.
    if (GetParam().workers > 0) {
      EXPECT_EQ(job_.count().bytes_finished, stored_bytes);
    }
  }
}

// Many files of one or two disk pieces and several feed chunks each, handed to the workers as
// their data comes, some changed in their last byte, some a byte longer, some gone: the pool
// reports them as a verify in turn does.
TEST_P(Verify, ReportsManyLargeFilesAsAVerifyInTurnDoes) {
  std::vector<std::string> paths;
  for (unsigned i = 0; i < 96; ++i) {
    const std::string name = "/l/f" + std::to_string(i);
    write_host_file(c_host() + name, text_bytes(65536 + i * 4099, i));
    paths.push_back("C:\\l\\f" + std::to_string(i));
  }
  ASSERT_NO_FATAL_FAILURE(backup_files(paths));
  for (unsigned i = 5; i < paths.size(); i += 9) {
    const std::string name = c_host() + "/l/f" + std::to_string(i);
    std::vector<uint8_t> bytes = read_host_file(name);
    if (i % 2 == 0)
      bytes.back() ^= 1;
    else
      bytes.push_back(0);
    write_host_file(name, bytes);
  }
  for (unsigned i : {0u, 40u, 94u}) std::filesystem::remove(c_host() + "/l/f" + std::to_string(i));
  const report in_turn = verified(0);
  EXPECT_EQ(in_turn.files_finished, int64_t(paths.size()) - 14);
  EXPECT_EQ(verified(GetParam().workers), in_turn);
}

// A stored body damaged in the set: in its data, or (compressed) only in the member's check
// value, where the data still equals the disk: the file is reported the same on a pool as in
// turn. A compressed body knows its damage, and the stored copy is blamed, not the disk; a
// stored one's damage reads as data that differs.
TEST_P(Verify, ReportsDamagedStoredDataAsAVerifyInTurnDoes) {
  using ::testing::PrintToString;
  if (*GetParam().key != 0) GTEST_SKIP() << "an enciphered set is damaged elsewhere";
  const std::vector<uint8_t> big = pattern_bytes(300000, 3);
  write_host_file(c_host() + "/d/big.txt", big);
  write_host_file(c_host() + "/d/after.txt", text_bytes(5000, 2));
  ASSERT_NO_FATAL_FAILURE(backup_files({"C:\\d\\big.txt", "C:\\d\\after.txt"}));
  const std::vector<uint8_t> data_start(big.begin(), big.begin() + 64);
  const uint32_t crc = uint32_t(::crc32(0, big.data(), uInt(big.size())));
  const uint32_t size = uint32_t(big.size());
  const std::vector<uint8_t> trailer = {uint8_t(crc), uint8_t(crc >> 8), uint8_t(crc >> 16),
                                        uint8_t(crc >> 24), uint8_t(size), uint8_t(size >> 8),
                                        uint8_t(size >> 16), uint8_t(size >> 24)};
  std::vector<size_t> damaged;  // offsets in the set, one damage at a time
  auto offset_of = [&](const std::vector<uint8_t>& wanted) {
    auto at = std::search(device_.bytes.begin(), device_.bytes.end(), wanted.begin(), wanted.end());
    return at == device_.bytes.end() ? size_t(0) : size_t(at - device_.bytes.begin());
  };
  if (GetParam().compress) {
    damaged = {offset_of({0x1f, 0x8b, 8}) + 40, offset_of(trailer)};
  } else {
    damaged = {offset_of(data_start) + 40, offset_of(data_start) + 150000};
  }
  for (const size_t at : damaged) {
    SCOPED_TRACE(at);
    ASSERT_GT(at, 40u);
    device_.bytes[at] ^= 0x55;
    const report in_turn = verified(0);
    const bool knows = GetParam().compress;
    EXPECT_EQ(in_turn.verify_error_seen, !knows);
    EXPECT_EQ(in_turn.item_errors_seen, knows);
    EXPECT_TRUE(saw_message(knows ? "The item is damaged and was skipped: C:\\d\\big.txt"
                                  : "File mismatch: C:\\d\\big.txt"))
        << PrintToString(messages());
    EXPECT_FALSE(knows && saw_message("File mismatch")) << PrintToString(messages());
    EXPECT_TRUE(saw_message("Verify: C:\\d\\after.txt")) << PrintToString(messages());
    EXPECT_EQ(verified(GetParam().workers), in_turn);
    device_.bytes[at] ^= 0x55;
  }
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

// Where a file was stored, something that is no file differs: it is never opened (a pipe
// with no writer would hold the verify for ever).
TEST_P(Verify, WhatIsNoRegularFileDiffersAndIsNotOpened) {
  ASSERT_NO_FATAL_FAILURE(backup_two());
  std::filesystem::remove(c_host() + "/v/a.bin");
  std::filesystem::remove(c_host() + "/v/empty.txt");
  ASSERT_EQ(::mkfifo((c_host() + "/v/a.bin").c_str(), 0644), 0);
  ASSERT_EQ(::mknod((c_host() + "/v/empty.txt").c_str(), S_IFSOCK | 0644, 0), 0);
  ASSERT_NO_FATAL_FAILURE(verify());
  EXPECT_TRUE(job_.verify_error_seen);
  EXPECT_TRUE(saw_message("File mismatch: C:\\v\\a.bin"));
  EXPECT_TRUE(saw_message("File mismatch: C:\\v\\empty.txt"));
}

// A size no file can have would overflow the job's byte counts: the item is refused as damaged.
TEST_F(ItemTest, AnItemDeclaringAnImpossibleSizeIsRefusedAsDamaged) {
  // What a verify compares with: the very bytes the items hold.
  write_host_file(c_host() + "/h/huge.bin", {'d', 'a', 't', 'a'});
  write_host_file(c_host() + "/h/next.txt", {'o', 'k'});
  for (const char* size : {"9223372036854775807", "9223372036854775808", "18446744073709551615",
                           "340282366920938463463374607431768211455"}) {
    SCOPED_TRACE(size);
    device_.bytes.clear();
    ASSERT_TRUE(open_set(bundle::op_backup));
    write_raw_item("C:\\h\\huge.bin", {'d', 'a', 't', 'a'}, 0, {}, size);
    write_raw_item("C:\\h\\next.txt", {'o', 'k'});
    ASSERT_EQ(close_set(), 0);
    for (const int32_t op : {bundle::op_restore, bundle::op_verify}) {
      clear_messages();
      job_.own_counters = {};
      job_.item_errors_seen = false;
      params_.alt_path = "D:\\r";
      if (op == bundle::op_restore) std::filesystem::remove_all(d_host() + "/r");
      ASSERT_NO_FATAL_FAILURE(read_back(op));
      EXPECT_TRUE(saw_message("The item is damaged and was skipped: C:\\h\\huge.bin") ||
                  saw_message("File mismatch: C:\\h\\huge.bin") ||
                  saw_message("The item is damaged and was skipped: D:\\r\\h\\huge.bin"))
          << ::testing::PrintToString(messages());
      EXPECT_TRUE(job_.item_errors_seen || job_.verify_error_seen);
      // The counts hold what the set held: the damaged item's claimed size is none of it. A
      // restore counts no bytes of it as restored; a verify counts all stored data it read.
      EXPECT_GE(job_.count().bytes_processed, 0);
      EXPECT_LE(job_.count().bytes_processed, 6);
      if (op == bundle::op_restore) {
        EXPECT_EQ(job_.count().bytes_finished, 2);
      }
      EXPECT_EQ(job_.count().files_finished, 1);
      EXPECT_FALSE(std::filesystem::exists(d_host() + "/r/h/huge.bin"));
    }
    EXPECT_EQ(read_host_file(d_host() + "/r/h/next.txt"), (std::vector<uint8_t>{'o', 'k'}));
  }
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

  // Refused once, at the set's header, before any item.
  clear_messages();
  ASSERT_TRUE(open_set(bundle::op_restore));
  EXPECT_EQ(session_.next_item(*transport_), 1);
  close_set();
  EXPECT_TRUE(session_.key_rejected());
  EXPECT_TRUE(messages().empty()) << ::testing::PrintToString(messages());
  EXPECT_FALSE(std::filesystem::exists(d_host() + "/r/k/a.txt"));

  ASSERT_TRUE(open_set(bundle::op_restore, "wrong key"));
  EXPECT_EQ(session_.next_item(*transport_), 1);
  close_set();
  EXPECT_TRUE(session_.key_rejected());
  EXPECT_FALSE(std::filesystem::exists(d_host() + "/r/k/a.txt"));
}

}  // namespace
}  // namespace qr::engine::testing
