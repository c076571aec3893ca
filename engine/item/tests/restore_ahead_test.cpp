// Restores whose files are written on worker threads: the restored tree and the job's messages
// are those of a restore that writes each file in turn, with one worker or several, when
// everything goes well and when files in the middle of the set fail or are kept.

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "engine/bundle/transport_record.h"
#include "engine/item/acl_slots.h"
#include "engine/item/restore_ahead.h"
#include "engine/item/tests/item_fixture.h"
#include "foundation/file_time.h"
#include "platform/fs/file_attributes.h"
#include "platform/fs/file_status.h"
#include "platform/fs/file_times.h"
#include "platform/fs/name_mapping.h"

namespace qr::engine::testing {
namespace {

namespace fsys = std::filesystem;

// One restore of the same set.
struct restore_run {
  std::string tree;                   // every entry with its size, mode, owner, times and ACL
  std::vector<std::string> messages;  // with the run's own target folder taken out
};

class RestoreAhead : public ItemTest {
 protected:
  void SetUp() override {
    ItemTest::SetUp();
    // Folders of files of every size, the largest held back by the chunks in flight.
    const size_t sizes[] = {0, 1, 511, 4096, 32768, 32769, 100000, 2000000};
    for (int folder = 0; folder < 3; ++folder)
      for (size_t i = 0; i < 20; ++i) {
        const std::string name = "data/f" + std::to_string(folder) + "/n" + std::to_string(i) + ".bin";
        write_host_file(c_host() + "/" + name, pattern_bytes(sizes[i % std::size(sizes)] + folder, uint8_t(i)));
        paths_.push_back("C:\\" + windows_of(name));
      }
    const std::string& ro = paths_[3];
    ASSERT_EQ(fs::set_file_attributes(fs::from_utf8(ro), fs::attr_read_only | fs::attr_archive), fs::ok);
    ASSERT_EQ(fs::set_file_attributes(fs::from_utf8(paths_[25]), fs::attr_hidden), fs::ok);
    int status = -1;
    run_command("setfacl -m u:65534:r-x,g:65534:rw- " + quoted(c_host() + "/data/f1/n7.bin"), &status);
    ASSERT_EQ(status, 0);
    const file_time written = file_time_from_unix(1715000000, 123456700);
    for (size_t i = 0; i < paths_.size(); ++i)
      ASSERT_EQ(fs::set_file_times(fs::from_utf8(paths_[i]), written - 7000 * i, written + 5000, written + i),
                fs::ok);
  }

  static std::string windows_of(std::string name) {
    for (char& c : name)
      if (c == '/') c = '\\';
    return name;
  }

  // Restores the set beneath D:\<folder> with `workers` (0: in turn); `prepare` runs on the
  // target first.
  restore_run restore(const std::string& folder, unsigned workers,
                      const std::function<void(const std::string& host)>& prepare = {}) {
    const std::string host = d_host() + "/" + folder;
    fsys::create_directories(host);
    if (prepare) prepare(host);
    job_.restore_warning_seen = job_.item_errors_seen = false;
    job_.count() = item_counters{};
    restore_workers_ = workers;
    params_.alt_path = "D:\\" + folder;
    clear_messages();
    read_back(bundle::op_restore, key_);
    restore_run run;
    // Files only: folders the restore made carry the time they were made.
    run.tree = run_command("cd " + quoted(host) +
                           " && find . -type f -printf '%p %s %m %u %g %T@ %A@\\n' | sort"
                           " && find . -type f -print0 | sort -z | xargs -0 getfacl -p -n");
    for (std::string m : messages()) {
      const std::string prefix = "D:\\" + folder;
      for (size_t at; (at = m.find(prefix)) != std::string::npos;) m.replace(at, prefix.size(), "D:\\r");
      run.messages.push_back(m);
    }
    for (const std::string& p : paths_) {
      const std::string restored = "D:\\" + folder + "\\" + p.substr(3);
      fs::file_status st;
      if (fs::get_file_status(fs::from_utf8(restored), st) == fs::ok)
        run.tree += p + " " + std::to_string(st.attributes) + " " + std::to_string(st.created) + "\n";
    }
    return run;
  }

  std::vector<std::string> paths_;
  const char* key_ = "";  // the set's key
};

TEST_F(RestoreAhead, WorkersRestoreTheSameTreeWithTheSameMessages) {
  ASSERT_NO_FATAL_FAILURE(backup(paths_));
  params_.restore_acl = 1;
  const restore_run in_turn = restore("r0", 0);
  ASSERT_EQ(in_turn.messages.size(), paths_.size()) << ::testing::PrintToString(in_turn.messages);
  EXPECT_NE(in_turn.tree.find("user:65534:r-x"), std::string::npos) << in_turn.tree;
  // The count a restore takes when none is set among them.
  const unsigned counts[] = {1u, 4u, restore_ahead::threads_for(0)};
  for (size_t i = 0; i < std::size(counts); ++i) {
    const unsigned workers = counts[i];
    SCOPED_TRACE(workers);
    const restore_run ahead = restore("r" + std::to_string(i + 1), workers);
    EXPECT_EQ(ahead.messages, in_turn.messages);
    EXPECT_EQ(ahead.tree, in_turn.tree);
    EXPECT_FALSE(job_.item_errors_seen);
    EXPECT_EQ(job_.count().files_finished, int64_t(paths_.size()));
  }
  EXPECT_EQ(acl_slots_in_use(), 0);
}

TEST(RestoreThreads, ASetCountHoldsAndNoneSetTakesAFew) {
  for (unsigned set : {1u, 2u, 6u, 16u}) EXPECT_EQ(restore_ahead::threads_for(set), set);
  const unsigned unset = restore_ahead::threads_for(0);
  EXPECT_GE(unset, 1u);
  EXPECT_LE(unset, restore_ahead::default_workers);
  EXPECT_LE(unset, std::max(1u, std::thread::hardware_concurrency()));
}

// A target folder whose default ACL new files inherit: the stored ACL (of nothing but the mode,
// for most files) still replaces what a restored file inherited.
TEST_F(RestoreAhead, StoredAclsReplaceInheritedOnes) {
  ASSERT_NO_FATAL_FAILURE(backup(paths_));
  params_.restore_acl = 1;
  const restore_run plain = restore("r0", 0);
  const auto inheriting = [](const std::string& host) {
    int status = -1;
    run_command("setfacl -d -m u:65534:rwx,g:65534:r-- " + quoted(host), &status);
    ASSERT_EQ(status, 0);
  };
  for (unsigned workers : {0u, 4u}) {
    SCOPED_TRACE(workers);
    const restore_run inherited = restore("i" + std::to_string(workers), workers, inheriting);
    EXPECT_EQ(inherited.tree, plain.tree);
    EXPECT_EQ(inherited.messages, plain.messages);
  }
}

// An enciphered set's bodies go to the workers as stored and are deciphered there: the same
// tree and messages as a restore in turn, also when a body block was damaged in the set;
// bodies stored compressed or as they are.
TEST_F(RestoreAhead, EncipheredBodiesAreDecipheredOnTheWorkers) {
  key_ = "s3cret key";
  for (const int compress : {1, 0}) {
    SCOPED_TRACE(compress);
    params_.compress_files = compress;
    ASSERT_NO_FATAL_FAILURE(backup(paths_, key_));
    // A full enciphered data block: "##", size 32768, enc 1, pad 0.
    const std::vector<uint8_t> full_block = {'#', '#', 0x00, 0x80, 0x01, 0x00, 0x00, 0x00};
    const auto block = std::search(device_.bytes.begin(), device_.bytes.end(), full_block.begin(),
                                   full_block.end());
    ASSERT_NE(block, device_.bytes.end());
    const std::vector<uint8_t> whole = device_.bytes;
    for (const bool damaged : {false, true}) {
      SCOPED_TRACE(damaged);
      device_.bytes = whole;
      if (damaged) block[std::ptrdiff_t(full_block.size() + 1000)] ^= 0x5a;
      const std::string run = (damaged ? "d" : "r") + std::to_string(compress);
      // Data stored as it is has no check value: damage there comes back as it reads.
      const bool detected = damaged && compress == 1;
      const restore_run in_turn = restore(run + "-0", 0);
      EXPECT_EQ(job_.item_errors_seen, detected);
      const restore_run ahead = restore(run + "-4", 4);
      EXPECT_EQ(job_.item_errors_seen, detected);
      EXPECT_EQ(ahead.messages, in_turn.messages);
      EXPECT_EQ(ahead.tree, in_turn.tree);
      // The same data on the workers as in turn, damaged or not.
      for (std::string rest : paths_) {
        rest.erase(0, 3);
        std::replace(rest.begin(), rest.end(), '\\', '/');
        EXPECT_EQ(read_host_file(d_host() + "/" + run + "-4/" + rest),
                  read_host_file(d_host() + "/" + run + "-0/" + rest))
            << rest;
      }
      if (!damaged) {
        EXPECT_EQ(job_.count().files_finished, int64_t(paths_.size()));
        for (const char* name : {"f2/n7.bin", "f0/n0.bin", "f1/n5.bin", "f1/n6.bin"})
          EXPECT_EQ(read_host_file(d_host() + "/" + run + "-4/data/" + name),
                    read_host_file(c_host() + "/data/" + name))
              << name;
      } else if (compress == 1) {
        EXPECT_TRUE(std::any_of(ahead.messages.begin(), ahead.messages.end(), [](const std::string& m) {
          return m.find("The incomplete file was removed") != std::string::npos;
        })) << ::testing::PrintToString(ahead.messages);
      }
    }
  }
}

// A file that cannot be put in place, one too large to write and one the exist rule keeps, in
// the middle of the set: each is reported where it stands and the others are restored.
TEST_F(RestoreAhead, FailuresInTheMiddleAreReportedInOrder) {
  ASSERT_NO_FATAL_FAILURE(backup(paths_));
  params_.exist_action = exist_replace_older;
  auto prepare = [](const std::string& host) {
    // An older folder with something in it where a file goes: the rename into place fails.
    write_host_file(host + "/data/f0/n5.bin/inside", {1});
    fsys::last_write_time(host + "/data/f0/n5.bin",
                          fsys::file_time_type::clock::now() - std::chrono::hours(24 * 365 * 30));
    // A newer file the rule keeps.
    write_host_file(host + "/data/f1/n2.bin", {'k', 'e', 'p', 't'});
    fsys::last_write_time(host + "/data/f1/n2.bin",
                          fsys::file_time_type::clock::now() + std::chrono::hours(1));
  };
  rlimit saved;
  getrlimit(RLIMIT_FSIZE, &saved);
  signal(SIGXFSZ, SIG_IGN);
  rlimit limit = saved;
  limit.rlim_cur = 1000000;  // the 2 MB files cannot be written
  setrlimit(RLIMIT_FSIZE, &limit);
  const restore_run in_turn = restore("r0", 0, prepare);
  const restore_run ahead = restore("r4", 4, prepare);
  setrlimit(RLIMIT_FSIZE, &saved);

  EXPECT_EQ(ahead.messages, in_turn.messages);
  // What was there before the restore carries the time it was made.
  const auto restored = [](const std::string& tree) {
    std::string out;
    size_t from = 0;
    for (size_t end; (end = tree.find('\n', from)) != std::string::npos; from = end + 1) {
      const std::string line = tree.substr(from, end - from);
      if (line.find("n5.bin") == std::string::npos && line.find("f1/n2.bin") == std::string::npos &&
          line.find("f1\\n2.bin") == std::string::npos)
        out += line + "\n";
    }
    return out;
  };
  EXPECT_EQ(restored(ahead.tree), restored(in_turn.tree));
  EXPECT_TRUE(job_.item_errors_seen);
  EXPECT_TRUE(job_.restore_warning_seen);
  const auto at = [&](const std::string& part) {
    for (size_t i = 0; i < ahead.messages.size(); ++i)
      if (ahead.messages[i].find(part) != std::string::npos) return i;
    ADD_FAILURE() << part << " not among " << ::testing::PrintToString(ahead.messages);
    return size_t(0);
  };
  EXPECT_LT(at("f0\\n4.bin"), at("The incomplete file was removed: D:\\r\\data\\f0\\n5.bin"));
  EXPECT_LT(at("The incomplete file was removed: D:\\r\\data\\f0\\n5.bin"), at("n6.bin"));
  EXPECT_LT(at("f1\\n2.bin"), at("f1\\n3.bin"));
  EXPECT_TRUE(std::any_of(ahead.messages.begin(), ahead.messages.end(), [](const std::string& m) {
    return m.find("Existing file is more recent") != std::string::npos && m.find("f1\\n2.bin") != std::string::npos;
  }));
  EXPECT_LT(at("File write error: -1 on file D:\\r\\data\\f0\\n7.bin"), at("f0\\n8.bin"));
  EXPECT_EQ(read_host_file(d_host() + "/r4/data/f1/n2.bin"), (std::vector<uint8_t>{'k', 'e', 'p', 't'}));
  EXPECT_TRUE(fsys::exists(d_host() + "/r4/data/f2/n19.bin"));
  // No new file is left beside any target.
  EXPECT_EQ(run_command("find " + quoted(d_host()) + " -name '.qr-restore-*'"), "");
}

// A file whose stored data proves damaged only at its very end, once all of it was written
// (the member's check value): where the target was new nothing is left behind, where it
// existed it stays the file it was; in turn and on workers alike.
class DamagedAtTheEnd : public ItemTest, public ::testing::WithParamInterface<unsigned> {
 protected:
  // The names in the restored folder `d` beneath D:\<folder>, sorted.
  std::string names_in(const std::string& folder) {
    return run_command("ls -A " + quoted(d_host() + "/" + folder + "/d"));
  }
  static ino_t inode(const std::string& host) {
    struct stat st {};
    return ::lstat(host.c_str(), &st) == 0 ? st.st_ino : 0;
  }
};

INSTANTIATE_TEST_SUITE_P(InTurnAndOnWorkers, DamagedAtTheEnd, ::testing::Values(0u, 4u));

TEST_P(DamagedAtTheEnd, LeavesNothingNewAndTheExistingFileAsItWas) {
  const std::vector<uint8_t> big = pattern_bytes(300000, 3);
  write_host_file(c_host() + "/d/big.bin", big);
  write_host_file(c_host() + "/d/after.bin", pattern_bytes(5000, 2));
  params_.compress_files = 1;
  ASSERT_NO_FATAL_FAILURE(backup({"C:\\d\\big.bin", "C:\\d\\after.bin"}));
  const uint32_t crc = uint32_t(::crc32(0, big.data(), uInt(big.size())));
  const uint8_t trailer[] = {uint8_t(crc), uint8_t(crc >> 8), uint8_t(crc >> 16), uint8_t(crc >> 24)};
  const auto check = std::search(device_.bytes.begin(), device_.bytes.end(), std::begin(trailer),
                                 std::end(trailer));
  ASSERT_NE(check, device_.bytes.end());
  *check ^= 0x55;

  restore_workers_ = GetParam();
  params_.exist_action = exist_always_replace;
  const std::vector<uint8_t> old_bytes = {'o', 'l', 'd'};
  write_host_file(d_host() + "/old/d/big.bin", old_bytes);
  const ino_t old_inode = inode(d_host() + "/old/d/big.bin");
  for (const std::string folder : {"new", "old"}) {
    SCOPED_TRACE(folder);
    params_.alt_path = "D:\\" + folder;
    clear_messages();
    read_back(bundle::op_restore);
    EXPECT_TRUE(saw_message("The incomplete file was removed: D:\\" + folder + "\\d\\big.bin"))
        << ::testing::PrintToString(messages());
    EXPECT_EQ(read_host_file(d_host() + "/" + folder + "/d/after.bin"), pattern_bytes(5000, 2));
  }
  EXPECT_EQ(names_in("new"), "after.bin\n");
  EXPECT_EQ(names_in("old"), "after.bin\nbig.bin\n");
  EXPECT_EQ(read_host_file(d_host() + "/old/d/big.bin"), old_bytes);
  EXPECT_EQ(inode(d_host() + "/old/d/big.bin"), old_inode);

  // The whole set replaces the existing file, and nothing is left beside it.
  *check ^= 0x55;
  read_back(bundle::op_restore);
  EXPECT_EQ(read_host_file(d_host() + "/old/d/big.bin"), big);
  EXPECT_EQ(names_in("old"), "after.bin\nbig.bin\n");
}

}  // namespace
}  // namespace qr::engine::testing
