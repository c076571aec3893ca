// Symbolic links through a set and back: stored as links (reparse attribute and target text),
// restored as links with the same target text, compared by verify, and never written through.

#include <fcntl.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/bundle/transport_record.h"
#include "engine/item/file_items.h"
#include "engine/item/tests/item_fixture.h"

namespace qr::engine::testing {
namespace {

namespace fsys = std::filesystem;

// Creates symbolic links on the host side of C:\s, backs them up by their Windows paths, then
// restores them beneath D:\r or verifies them where they stand. Results are read from the host
// disk, the job's flags and its messages. The fixture's params_ and job_ are shared by the steps
// of a test, so a backup comes before read_back and an alternate folder stays set until it is
// cleared.
struct link_case {
  const char* label;
  const char* name;    // the link's name in C:\s
  std::string target;  // its target text; "@" stands for the host folder of C:\s
};

// The folder's host path is known only at run time, so "@" is filled in here; other texts pass
// unchanged.
std::string host_target(const link_case& c, const std::string& folder) {
  return c.target == "@" ? folder : c.target;
}

// Uses lstat because stat would follow the link and fail on one that dangles; a missing path gives
// false.
bool is_link(const std::string& host) {
  struct stat st;
  return ::lstat(host.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

class LinkItemTest : public ItemTest {
 protected:
  void SetUp() override {
    ItemTest::SetUp();
    fsys::create_directories(c_host() + "/s/folder");
    write_host_file(c_host() + "/s/secret.txt", pattern_bytes(10));
  }
  // Adds one item to a set already opened with open_set, so a test can change the disk between two
  // items.
  void store(const std::string& path) {
    bundle::set_field(transport_->path, ("file://" + path).c_str());
    backup_file(transport_.get(), "bndplain", false);
  }
};

// The non-ASCII literal is split after \x9F because the following e is a hex digit and would be
// read as part of the escape.
const std::vector<link_case>& cases() {
  static const std::vector<link_case> all = {
      {"file", "file-link", "secret.txt"},
      {"folder", "folder-link", "@"},
      {"dangling", "dangling", "nowhere/at/all"},
      {"non-ASCII", "umlaut", "Gr\xC3\xBC\xC3\x9F" "e/\xE6\x97\xA5\xE6\x9C\xAC.txt"},
  };
  return all;
}

TEST_F(LinkItemTest, LinksRoundTripAsLinksAndVerify) {
  std::vector<std::string> paths;
  for (const link_case& c : cases()) {
    fsys::create_symlink(host_target(c, c_host() + "/s/folder"), c_host() + "/s/" + c.name);
    paths.push_back(std::string("C:\\s\\") + c.name);
  }
  ASSERT_NO_FATAL_FAILURE(backup(paths));
  EXPECT_TRUE(nested_.empty()) << "a folder link is not entered";
  EXPECT_FALSE(job_.item_errors_seen);

  params_.alt_path = "D:\\r";
  ASSERT_NO_FATAL_FAILURE(read_back(bundle::op_restore));
  for (const link_case& c : cases()) {
    const std::string restored = d_host() + "/r/s/" + c.name;
    // Asserted first, since read_symlink throws for anything that is not a link.
    ASSERT_TRUE(is_link(restored)) << c.label;
    EXPECT_EQ(fsys::read_symlink(restored).string(), host_target(c, c_host() + "/s/folder"))
        << c.label;
  }
  EXPECT_FALSE(job_.restore_warning_seen);

  // Emptied so that verify looks at the links on C: and not at the copies beneath D:\r.
  params_.alt_path.clear();
  ASSERT_NO_FATAL_FAILURE(read_back(bundle::op_verify));
  EXPECT_FALSE(job_.verify_error_seen);
}

// A link's own times come back with it, not those of whatever it points at.
TEST_F(LinkItemTest, ARestoredLinkHasItsOwnTimes) {
  const std::string link = c_host() + "/s/dated";
  fsys::create_symlink("secret.txt", link);
  // utimensat takes the access time first, then the modification time.
  const timespec times[2] = {{1500000000, 250000000}, {1400000000, 125000000}};
  // Without AT_SYMLINK_NOFOLLOW this would date secret.txt and leave the link as it was.
  ASSERT_EQ(::utimensat(AT_FDCWD, link.c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
  ASSERT_NO_FATAL_FAILURE(backup({"C:\\s\\dated"}));
  params_.alt_path = "D:\\r";
  ASSERT_NO_FATAL_FAILURE(read_back(bundle::op_restore));
  struct stat st;
  ASSERT_EQ(::lstat((d_host() + "/r/s/dated").c_str(), &st), 0);
  ASSERT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_EQ(st.st_mtim.tv_sec, times[1].tv_sec);
  EXPECT_EQ(st.st_mtim.tv_nsec, times[1].tv_nsec);
  EXPECT_EQ(st.st_atim.tv_sec, times[0].tv_sec);
}

TEST_F(LinkItemTest, VerifyComparesTheTargetText) {
  fsys::create_symlink("secret.txt", c_host() + "/s/moved");
  fsys::create_symlink("secret.txt", c_host() + "/s/replaced");
  fsys::create_symlink("secret.txt", c_host() + "/s/removed");
  ASSERT_NO_FATAL_FAILURE(backup({"C:\\s\\moved", "C:\\s\\replaced", "C:\\s\\removed"}));
  fsys::remove(c_host() + "/s/moved");
  fsys::create_symlink("elsewhere.txt", c_host() + "/s/moved");
  fsys::remove(c_host() + "/s/replaced");
  write_host_file(c_host() + "/s/replaced", {'s', 'e'});
  fsys::remove(c_host() + "/s/removed");
  ASSERT_NO_FATAL_FAILURE(read_back(bundle::op_verify));
  EXPECT_TRUE(job_.verify_error_seen);
  EXPECT_TRUE(saw_message("File mismatch: C:\\s\\moved"));
  EXPECT_TRUE(saw_message("File mismatch: C:\\s\\replaced"));
  EXPECT_TRUE(saw_message("File Not Found: C:\\s\\removed"));
}

TEST_F(LinkItemTest, ARestoredLinkIsNeverWrittenThrough) {
  const std::string outside = outside_host();
  fsys::create_directories(outside);
  write_host_file(outside + "/victim.txt", pattern_bytes(7));
  // A set holding a link to the outside folder, then a file beneath the link's name, then a
  // link over a place where the target already holds a link to a file outside.
  ASSERT_TRUE(open_set(bundle::op_backup));
  fsys::create_symlink(outside, c_host() + "/s/ln");
  store("C:\\s\\ln");
  // Removes the link alone, freeing its name for a real folder. The set then holds ln both as a
  // link and as the parent of victim.txt, a path that would resolve into the outside folder once
  // ln is restored.
  fsys::remove(c_host() + "/s/ln");
  write_host_file(c_host() + "/s/ln/victim.txt", pattern_bytes(3, 9));
  store("C:\\s\\ln\\victim.txt");
  fsys::create_symlink("secret.txt", c_host() + "/s/over");
  store("C:\\s\\over");
  ASSERT_EQ(close_set(), 0);

  fsys::create_directories(d_host() + "/r/s");
  fsys::create_symlink(outside + "/victim.txt", d_host() + "/r/s/over");
  params_.alt_path = "D:\\r";
  // The link already at "over" must be replaced, not kept, for the last check to see the new
  // target.
  params_.exist_action = exist_always_replace;
  ASSERT_NO_FATAL_FAILURE(read_back(bundle::op_restore));

  // Still the 7 original bytes; the 3 stored as ln\victim.txt would show here had they gone
  // through ln.
  EXPECT_EQ(read_host_file(outside + "/victim.txt"), pattern_bytes(7));
  EXPECT_EQ(fsys::read_symlink(d_host() + "/r/s/ln").string(), outside);
  EXPECT_EQ(fsys::read_symlink(d_host() + "/r/s/over").string(), "secret.txt");
  EXPECT_TRUE(saw_message("Skipped an item whose path leads outside the restore target: D:\\r\\s\\ln\\victim.txt"));
}

}  // namespace
}  // namespace qr::engine::testing
