// Single files through a set and back: bytes, times, attributes, owner, mode and ACL of the
// restored file equal the original's (checked with cmp, stat and getfacl), in place and
// beneath an alternate folder, plain and enciphered.

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "engine/bundle/transport_record.h"
#include "engine/item/acl_slots.h"
#include "engine/item/tests/item_fixture.h"
#include "platform/fs/file_attributes.h"
#include "foundation/file_time.h"
#include "platform/fs/file_status.h"
#include "platform/fs/file_times.h"
#include "platform/fs/name_mapping.h"
#include "platform/security/thread_identity.h"

namespace qr::engine::testing {
namespace {

// What must survive a round trip, as the outside tools and the file layer see it.
struct file_facts {
  std::string stat;  // size, mode, owner, group, write time
  std::string acl;   // getfacl, without the file name
  uint32_t attributes = 0;
  file_time created = 0;
  file_time written = 0;
};

file_facts facts_of(const std::string& host, const std::string& windows) {
  file_facts f;
  f.stat = run_command("stat -c '%s %a %u %g %y %F' " + quoted(host));
  f.acl = run_command("getfacl -cpn " + quoted(host));
  fs::file_status st;
  EXPECT_EQ(fs::get_file_status(fs::from_utf8(windows), st), fs::ok) << windows;
  f.attributes = st.attributes;
  f.created = st.created;
  f.written = st.written;
  return f;
}

void expect_same(const file_facts& a, const file_facts& b) {
  EXPECT_EQ(a.stat, b.stat);
  EXPECT_EQ(a.acl, b.acl);
  EXPECT_EQ(a.attributes, b.attributes);
  EXPECT_EQ(a.created, b.created);
  EXPECT_EQ(a.written, b.written);
}

bool same_bytes(const std::string& a, const std::string& b) {
  int status = -1;
  run_command("cmp -s " + quoted(a) + " " + quoted(b), &status);
  return status == 0;
}

struct round_trip_case {
  const char* label;
  const char* name;
  size_t size;
  std::function<void(const std::string& host, const std::string& windows)> prepare;
};

void set_attribute(const std::string& windows, uint32_t bits) {
  ASSERT_EQ(fs::set_file_attributes(fs::from_utf8(windows), bits), fs::ok);
}

const round_trip_case cases[] = {
    {"empty", "empty.txt", 0, nullptr},
    {"one block", "one.bin", 32768, nullptr},
    {"just over one block", "over.bin", 32769, nullptr},
    {"small, stored as it is", "small.txt", 511, nullptr},
    {"several blocks", "big.bin", 100000, nullptr},
    {"sparse", "sparse.img", 0,
     [](const std::string& host, const std::string&) {
       const int fd = ::open(host.c_str(), O_WRONLY);
       ASSERT_GE(fd, 0);
       ASSERT_EQ(::ftruncate(fd, 4 << 20), 0);
       ASSERT_EQ(::pwrite(fd, "middle", 6, 2 << 20), 6);
       ::close(fd);
     }},
    {"read-only", "readonly.txt", 700,
     [](const std::string&, const std::string& w) { set_attribute(w, fs::attr_read_only | fs::attr_archive); }},
    {"hidden", "hidden.txt", 900,
     [](const std::string&, const std::string& w) { set_attribute(w, fs::attr_hidden | fs::attr_archive); }},
    {"non-ASCII name", "Gr\xc3\xbc\xc3\x9f" "e \xe6\x9d\xb1\xe4\xba\xac.txt", 1234, nullptr},
    {"POSIX ACL", "acl.txt", 3000,
     [](const std::string& host, const std::string&) {
       int status = -1;
       run_command("setfacl -m u:65534:r-x,g:65534:rw-,u:1:r-- " + quoted(host), &status);
       ASSERT_EQ(status, 0);
     }},
    {"another owner", "owned.txt", 2000,
     [](const std::string& host, const std::string&) {
       if (::geteuid() != 0) GTEST_SKIP() << "giving a file away needs root";
       ASSERT_EQ(::chown(host.c_str(), 65534, 65534), 0);
       ASSERT_EQ(::chmod(host.c_str(), 0640), 0);
     }},
};

class RoundTrip : public ItemTest, public ::testing::WithParamInterface<round_trip_case> {
 protected:
  // Creates the file of the case on C: and returns its facts before any backup.
  file_facts make_source(const round_trip_case& c) {
    write_host_file(source_host(c), pattern_bytes(c.size));
    if (c.prepare) c.prepare(source_host(c), source_windows(c));
    // File times keep 100-ns ticks: a time finer than that cannot come back.
    const file_time written = file_time_from_unix(1715000000, 123456700);
    EXPECT_EQ(fs::set_file_times(fs::from_utf8(source_windows(c)), 0, written + 5000, written), fs::ok);
    return facts_of(source_host(c), source_windows(c));
  }
  std::string source_host(const round_trip_case& c) const { return c_host() + "/data/" + c.name; }
  std::string source_windows(const round_trip_case& c) const { return std::string("C:\\data\\") + c.name; }
};

TEST_P(RoundTrip, RestoresBeneathAnAlternateFolder) {
  const round_trip_case& c = GetParam();
  const file_facts before = make_source(c);
  if (HasFatalFailure() || IsSkipped()) return;
  const std::vector<uint8_t> bytes = read_host_file(source_host(c));
  ASSERT_NO_FATAL_FAILURE(backup({source_windows(c)}));
  params_.alt_path = "D:\\restored";
  ASSERT_NO_FATAL_FAILURE(read_back(bundle::op_restore));

  const std::string restored_host = d_host() + "/restored/data/" + c.name;
  const std::string restored_windows = std::string("D:\\restored\\data\\") + c.name;
  ASSERT_TRUE(std::filesystem::exists(restored_host)) << ::testing::PrintToString(messages());
  EXPECT_TRUE(same_bytes(source_host(c), restored_host));
  EXPECT_EQ(read_host_file(restored_host), bytes);
  expect_same(facts_of(restored_host, restored_windows), before);
  EXPECT_FALSE(job_.item_errors_seen);
  EXPECT_FALSE(job_.restore_warning_seen);
  EXPECT_EQ(acl_slots_in_use(), 0);
}

TEST_P(RoundTrip, RestoresInPlaceFromAnEncipheredSet) {
  const round_trip_case& c = GetParam();
  const file_facts before = make_source(c);
  if (HasFatalFailure() || IsSkipped()) return;
  const std::vector<uint8_t> bytes = read_host_file(source_host(c));
  ASSERT_NO_FATAL_FAILURE(backup({source_windows(c)}, "s3cret key"));
  std::filesystem::remove(source_host(c));
  ASSERT_NO_FATAL_FAILURE(read_back(bundle::op_restore, "s3cret key"));

  ASSERT_TRUE(std::filesystem::exists(source_host(c))) << ::testing::PrintToString(messages());
  EXPECT_EQ(read_host_file(source_host(c)), bytes);
  expect_same(facts_of(source_host(c), source_windows(c)), before);
  EXPECT_FALSE(job_.item_errors_seen);
}

INSTANTIATE_TEST_SUITE_P(Files, RoundTrip, ::testing::ValuesIn(cases),
                         [](const auto& test) {
                           std::string n;
                           for (const char* p = test.param.label; *p; ++p)
                             n += std::isalnum(uint8_t(*p)) ? *p : '_';
                           return n;
                         });

TEST_F(ItemTest, SparseFileComesBackSparse) {
  const std::string host = c_host() + "/data/holes.img";
  write_host_file(host, {});
  const int fd = ::open(host.c_str(), O_WRONLY);
  ASSERT_EQ(::ftruncate(fd, 8 << 20), 0);
  ASSERT_EQ(::pwrite(fd, "x", 1, 4 << 20), 1);
  ::close(fd);
  ASSERT_NO_FATAL_FAILURE(backup({"C:\\data\\holes.img"}));
  params_.alt_path = "D:\\r";
  ASSERT_NO_FATAL_FAILURE(read_back(bundle::op_restore));
  struct stat st;
  ASSERT_EQ(::stat((d_host() + "/r/data/holes.img").c_str(), &st), 0);
  EXPECT_EQ(st.st_size, 8 << 20);
  EXPECT_LT(st.st_blocks * 512, st.st_size / 2);
}

// Those watching a job see each item as it is counted, in a backup as in a restore, not only
// once the whole selection is done.
TEST_F(ItemTest, EachCountedItemIsAnnounced) {
  write_host_file(c_host() + "/data/one.txt", pattern_bytes(10));
  write_host_file(c_host() + "/data/two.txt", pattern_bytes(20));
  std::vector<int64_t> seen;
  job_.item_counted = [&] { seen.push_back(job_.count().files_finished); };
  ASSERT_NO_FATAL_FAILURE(backup({"C:\\data\\one.txt", "C:\\data\\two.txt"}));
  EXPECT_EQ(seen, (std::vector<int64_t>{1, 2}));
  seen.clear();
  job_.count() = item_counters{};
  params_.alt_path = "D:\\r";
  ASSERT_NO_FATAL_FAILURE(read_back(bundle::op_restore));
  EXPECT_EQ(seen, (std::vector<int64_t>{1, 2}));
}

// The bytes of a text as the set holds it in UTF-16LE (no NUL).
std::string utf16le(const std::string& ascii) {
  std::string out;
  for (const char c : ascii) {
    out += c;
    out += '\0';
  }
  return out;
}

// Names are carried as they are, as other writers and readers of sets expect them, and come
// back under their own names.
TEST_F(ItemTest, NamesGoIntoTheSetAsTheyAre) {
  write_host_file(c_host() + "/n/a&b.txt", pattern_bytes(10));
  write_host_file(c_host() + "/n/ edge ", pattern_bytes(20));
  write_host_file(c_host() + "/n/&amp;", pattern_bytes(30));
  ASSERT_NO_FATAL_FAILURE(backup({"C:\\n\\a&b.txt", "C:\\n\\ edge ", "C:\\n\\&amp;"}));
  const std::string set(device_.bytes.begin(), device_.bytes.end());
  EXPECT_NE(set.find("<file name=\"a&b.txt\" path=\"C:\\n\\a&b.txt\" fsize=\"10\""), std::string::npos);
  EXPECT_NE(set.find("<file name=\" edge \" path=\"C:\\n\\ edge \" fsize=\"20\""), std::string::npos);
  EXPECT_NE(set.find(utf16le("<name>a&b.txt</name>\n")), std::string::npos);
  EXPECT_NE(set.find(utf16le("<name> edge </name>\n")), std::string::npos);
  // Only what would not read back as itself is a reference.
  EXPECT_NE(set.find("<file name=\"&amp;amp;\""), std::string::npos);
  EXPECT_EQ(set.find("&#32;"), std::string::npos);

  params_.alt_path = "D:\\r";
  ASSERT_NO_FATAL_FAILURE(read_back(bundle::op_restore));
  EXPECT_EQ(read_host_file(d_host() + "/r/n/a&b.txt"), pattern_bytes(10));
  EXPECT_EQ(read_host_file(d_host() + "/r/n/ edge "), pattern_bytes(20));
  EXPECT_EQ(read_host_file(d_host() + "/r/n/&amp;"), pattern_bytes(30));
}

// A named pipe, a socket and (made by root only) a device node hold no content to store: each
// is left out with a warning naming it, and nothing is opened.
TEST_F(ItemTest, NamedPipesSocketsAndDevicesAreLeftOutByName) {
  std::filesystem::create_directories(c_host() + "/s");
  std::vector<std::string> specials = {"C:\\s\\pipe", "C:\\s\\sock"};
  ASSERT_EQ(::mkfifo((c_host() + "/s/pipe").c_str(), 0644), 0);
  ASSERT_EQ(::mknod((c_host() + "/s/sock").c_str(), S_IFSOCK | 0644, 0), 0);
  if (::geteuid() == 0) {
    ASSERT_EQ(::mknod((c_host() + "/s/zero").c_str(), S_IFCHR | 0666, makedev(1, 5)), 0);
    specials.push_back("C:\\s\\zero");
  }
  write_host_file(c_host() + "/s/plain.txt", pattern_bytes(40));
  std::vector<std::string> items = specials;
  items.push_back("C:\\s\\plain.txt");
  ASSERT_NO_FATAL_FAILURE(backup(items));
  for (const std::string& special : specials) {
    EXPECT_TRUE(saw_message("Skipped a named pipe, socket or device node (no file content to store): " +
                            special))
        << special;
    EXPECT_NE(fs::get_file_attributes(fs::from_utf8(special.c_str())) & fs::attr_device, 0u);
  }
  EXPECT_FALSE(job_.item_errors_seen);
  EXPECT_EQ(job_.count().files_processed, int64_t(items.size()));
  EXPECT_EQ(job_.count().files_finished, 1);

  params_.alt_path = "D:\\r";
  ASSERT_NO_FATAL_FAILURE(read_back(bundle::op_restore));
  EXPECT_EQ(read_host_file(d_host() + "/r/s/plain.txt"), pattern_bytes(40));
  for (const char* name : {"pipe", "sock", "zero"})
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(d_host() + "/r/s/" + name)))
        << name;
}

// A file the job's user may not read is left out and named, and the job has errors: a job
// that left a file out does not end "Completed" (a pipe, above, has no content to leave out).
TEST_F(ItemTest, AFileTheJobsUserMayNotReadIsLeftOutWithAnError) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to take another identity";
  std::filesystem::create_directories(c_host() + "/p");
  write_host_file(c_host() + "/p/theirs.txt", pattern_bytes(40));
  write_host_file(c_host() + "/p/mine.txt", pattern_bytes(30));
  for (const std::string& folder : {root_.path(), c_host(), c_host() + "/p"})
    ASSERT_EQ(::chmod(folder.c_str(), 0755), 0);
  ASSERT_EQ(::chmod((c_host() + "/p/theirs.txt").c_str(), 0600), 0);
  ASSERT_EQ(::chmod((c_host() + "/p/mine.txt").c_str(), 0644), 0);
  std::thread job([&] {
    const uid_t nobody = 65534;
    if (sec::take_identity(sec::identity{nobody, nobody, {}}) != sec::result::ok) return;
    backup({"C:\\p\\theirs.txt", "C:\\p\\mine.txt"});
    sec::give_back_identity();
  });
  job.join();
  EXPECT_TRUE(saw_message("Couldn't open file: C:\\p\\theirs.txt"));
  EXPECT_TRUE(job_.item_errors_seen);
  EXPECT_EQ(job_.count().files_finished, 1);
}

}  // namespace
}  // namespace qr::engine::testing
