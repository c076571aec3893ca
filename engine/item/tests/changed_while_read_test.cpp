// A file that changes while its body is read is stored as it was read, and named in a warning:
// its stored copy may be neither the old content nor the new. It keeps what makes the next
// backup of changed files take it, and one that shrank is stored short, so that its restore
// says it did not come back whole. Another name of the file (a hard link), read while the
// backup put its access time back, is no change.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

#include "engine/item/file_read_context.h"
#include "engine/item/item_texts.h"
#include "engine/item/own_file_changes.h"
#include "engine/item/scanned_file.h"
#include "engine/item/tests/item_fixture.h"
#include "foundation/dir_scan.h"
#include "foundation/results.h"
#include "platform/fs/enumeration.h"
#include "platform/fs/file_attributes.h"
#include "platform/fs/file_status.h"

namespace qr::engine::testing {
namespace {

class ChangedWhileRead : public ItemTest {
 protected:
  void SetUp() override {
    ItemTest::SetUp();
    params_.backup_type = 1;  // clears the archive bits of what it stored
    params_.bkp_acl = 0;
    params_.restore_acl = 0;
    params_.alt_path = "D:\\r";
  }
  // Whether the next backup of changed files takes the file (its archive bit is set).
  static bool taken_next_time(const char* windows_path) {
    const std::u16string path(windows_path, windows_path + std::char_traits<char>::length(windows_path));
    return (fs::get_file_attributes(path) & fs::attr_archive) != 0;
  }
};

TEST_F(ChangedWhileRead, AFileChangedAsItIsReadIsNamedAndTakenAgainNextTime) {
  const std::string host = c_host() + "/moving.bin";
  struct change_case {
    const char* what;
    std::function<void()> change;  // done as the body's first chunk goes out
    bool warned;
    bool restored_whole;  // the restore writes it back, or says it could not
  };
  const auto moved_time = [&] {
    const timespec times[2] = {{0, UTIME_OMIT}, {1'500'000'000, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, host.c_str(), times, 0), 0);
  };
  const change_case cases[] = {
      {"rewritten at the same size",
       [&] {
         std::ofstream(host, std::ios::binary | std::ios::in) << std::string(200'000, 'n');
         moved_time();
       },
       true, true},
      {"shrunk", [&] { ASSERT_EQ(::truncate(host.c_str(), 50'000), 0); }, true, false},
      // Neither its size nor its write time tell this one: only the change time its descriptor
      // gives moved.
      {"rewritten at the same size with its write time put back",
       [&] {
         struct stat before {};
         ASSERT_EQ(::stat(host.c_str(), &before), 0);
         std::ofstream(host, std::ios::binary | std::ios::in) << std::string(200'000, 'p');
         const timespec times[2] = {{0, UTIME_OMIT}, before.st_mtim};
         ASSERT_EQ(::utimensat(AT_FDCWD, host.c_str(), times, 0), 0);
       },
       true, true},
      {"left alone", [] {}, false, true},
  };
  for (const change_case& c : cases) {
    SCOPED_TRACE(c.what);
    std::ofstream(host, std::ios::binary | std::ios::trunc) << std::string(200'000, 'o');
    // Backed up once already: only a change makes the next backup of changed files take it.
    backup({"C:\\moving.bin"});
    ASSERT_FALSE(taken_next_time("C:\\moving.bin"));
    // The job's pause point comes as the item begins, and then before each chunk goes out:
    // the second is inside the body, its first chunk read.
    int points = 0;
    job_.pause_point = [&] {
      if (++points == 2) c.change();
    };
    clear_messages();
    backup({"C:\\moving.bin"});
    job_.pause_point = nullptr;
    EXPECT_GE(points, 3);
    EXPECT_EQ(saw_message("neither the old nor the new content: C:\\moving.bin"), c.warned);
    EXPECT_EQ(taken_next_time("C:\\moving.bin"), c.warned);

    std::filesystem::remove_all(d_host() + "/r");
    clear_messages();
    read_back(bundle::op_restore);
    const std::string restored = d_host() + "/r/moving.bin";
    EXPECT_EQ(std::filesystem::exists(restored), c.restored_whole);
    EXPECT_EQ(complaints().empty(), c.restored_whole);
    EXPECT_EQ(saw_message("The incomplete file was removed"), !c.restored_whole);
  }
}

// A file of two names is read under its second name while the backup puts back the access
// time it moved reading the first, which moves the change time the names share: that is no
// change. The same access time put back by someone else is.
TEST_F(ChangedWhileRead, TheBackupsOwnAccessTimeOnAnotherNameIsNoChange) {
  const std::string first = c_host() + "/linked-1.bin";
  const std::string second = c_host() + "/linked-2.bin";
  const datetime accessed = [&] {
    std::ofstream(first, std::ios::binary | std::ios::trunc) << std::string(300'000, 'l');
    dir_scan scan;
    EXPECT_EQ(scan.first(unistr("C:\\linked-1.bin")), result_ok);
    return scan.info().accessed;
  }();
  ASSERT_EQ(::link(first.c_str(), second.c_str()), 0);
  struct put_back_case {
    const char* who;
    std::function<void()> put_back;  // done as the second name's first chunk goes out
    bool warned;
  } cases[] = {
      {"the backup, of the first name",
       [&] { put_back_access_time(unistr("C:\\linked-1.bin"), accessed); }, false},
      {"someone else",
       [&] {
         const timespec times[2] = {{1'400'000'000, 0}, {0, UTIME_OMIT}};
         ASSERT_EQ(::utimensat(AT_FDCWD, first.c_str(), times, 0), 0);
       },
       true},
  };
  for (const put_back_case& c : cases) {
    SCOPED_TRACE(c.who);
    int points = 0;
    job_.pause_point = [&] {
      if (++points == 2) c.put_back();
    };
    clear_messages();
    backup({"C:\\linked-2.bin"});
    job_.pause_point = nullptr;
    EXPECT_GE(points, 3);
    EXPECT_EQ(saw_message("neither the old nor the new content: C:\\linked-2.bin"), c.warned);
  }
}

// A file the scan listed is opened by its name below the folder it was listed through, and
// what the listing saw stands for what an open would have: a change between the listing and
// the read, even one that kept the size and the write time, or another file put in its place
// with the same size and times, shows as a change while it was read.
TEST_F(ChangedWhileRead, AChangeSinceTheListingShowsAsAChangeWhileRead) {
  const std::string name = "listed.bin", host = c_host() + "/" + name;
  const auto put_back_write_time = [](const std::string& path, const timespec& written) {
    const timespec times[2] = {{0, UTIME_OMIT}, written};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
  };
  struct listing_case {
    const char* what;
    std::function<void(const struct stat& listed)> change;  // done after the listing
    bool changed;
  };
  const listing_case cases[] = {
      {"left alone", [](const struct stat&) {}, false},
      {"rewritten at the same size with its write time put back",
       [&](const struct stat& listed) {
         std::ofstream(host, std::ios::binary | std::ios::in) << std::string(100'000, 'p');
         put_back_write_time(host, listed.st_mtim);
       },
       true},
      {"replaced by another file of the same size and write time",
       [&](const struct stat& listed) {
         const std::string other = c_host() + "/other.bin";
         std::ofstream(other, std::ios::binary | std::ios::trunc) << std::string(100'000, 'q');
         put_back_write_time(other, listed.st_mtim);
         ASSERT_EQ(std::rename(other.c_str(), host.c_str()), 0);
       },
       true},
  };
  for (const listing_case& c : cases) {
    SCOPED_TRACE(c.what);
    std::ofstream(host, std::ios::binary | std::ios::trunc) << std::string(100'000, 'o');
    // What the scan records of the file and what its listing keeps.
    dir_scan scan;
    ASSERT_EQ(scan.first(unistr("C:\\listed.bin")), result_ok);
    const file_info recorded = scan.info();
    const int folder = ::open(c_host().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(folder, 0);
    scanned_file found{std::make_shared<fs::listed_folder>(folder, c_host()), name, {}};
    ASSERT_EQ(fs::get_host_file_status_at(folder, name, host, found.status), fs::ok);
    struct stat listed {};
    ASSERT_EQ(::stat(host.c_str(), &listed), 0);
    c.change(listed);

    file_read_context reader;
    ASSERT_EQ(reader.open(unistr("C:\\listed.bin"), recorded.size.low64(), &found), result_ok);
    while (reader.next() > 0) {
    }
    EXPECT_FALSE(reader.failed());
    EXPECT_EQ(changed_while_read(reader.opened_status(), reader.current_status(), recorded),
              c.changed);
  }
}

}  // namespace
}  // namespace qr::engine::testing
