// Tables opened read-only: what a user who may only read the shared tables does. Such a handle
// reads rows, memos and tags, takes the whole-table lock as a read lock (which keeps writers
// out and lets other readers in), and never writes, creates or repairs a file, also where the
// index is damaged. Nothing opened here is ever a named pipe waited on.

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "platform/fs/tests/pipe_release.h"
#include "platform/xbase/codes.h"
#include "platform/xbase/indexed_table.h"
#include "platform/xbase/tag_cursor.h"
#include "platform/xbase/tests/test_support.h"

namespace qr::xbase {
namespace {

using testing::temp_folder;
using testing::text_of;

const std::vector<field_def> fields = {{"NAME", field_type::character, 10},
                                       {"N", field_type::numeric, 6},
                                       {"NOTE", field_type::memo, 10}};
const std::vector<tag_def> tags = {{"TN", "N"}, {"TK", "NAME", true}};
constexpr int rows = 300;

// A user of the system who is not root: files of root's that it may only read bind it.
constexpr uid_t reader_uid = 65534;

// Runs `work` in a child process as `reader_uid` (when the test runs as root; otherwise as
// the test's own user): its exit status, or -1 when it did not end by itself within the bound
// of an open that waits on a pipe (it is ended then).
int as_reader(const std::function<int()>& work) {
  const pid_t child = ::fork();
  if (child == 0) {
    if (::geteuid() == 0 && (::setgroups(0, nullptr) != 0 || ::setgid(reader_uid) != 0 ||
                             ::setuid(reader_uid) != 0))
      ::_exit(100);
    ::_exit(work());
  }
  if (child < 0) return -1;
  const int watch = int(::syscall(SYS_pidfd_open, child, 0));
  pollfd ended{watch, POLLIN, 0};
  const bool came_back = watch >= 0 && ::poll(&ended, 1, int(qr::testing::pipe_wait_bound.count() * 1000)) == 1;
  if (!came_back) ::kill(child, SIGKILL);
  int status = 0;
  const bool waited = ::waitpid(child, &status, 0) == child;
  if (watch >= 0) ::close(watch);
  return came_back && waited && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class ReadOnlyTable : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(dir.path().empty());
    ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
    indexed_table t;
    ASSERT_EQ(t.create(path, fields, tags), code::success);
    ASSERT_EQ(t.data().lock_all(), code::success);
    for (int i = 0; i < rows; ++i)
      testing::append_row(t.data(), {"row" + std::to_string(i), std::to_string(i),
                                     "note of row " + std::to_string(i)});
    ASSERT_EQ(t.data().unlock(), code::success);
  }

  // Every file of the table, as it stands.
  std::map<std::string, std::vector<uint8_t>> files() const {
    std::map<std::string, std::vector<uint8_t>> out;
    for (const auto& p : {path, fpt, cdx})
      if (std::filesystem::exists(p)) out[p.filename()] = testing::read_bytes(p);
    return out;
  }

  // The rows, their memos and both tags read through `t`; an empty text when all agree, else
  // what did not.
  static std::string check_reads(indexed_table& t) {
    tag_cursor c(t.data(), t.index());
    if (c.select("TN") != code::success) return "no tag TN";
    for (int i = 0; i < rows; i += 29) {
      if (c.seek(double(i)) != code::success || c.recno() != uint32_t(i + 1))
        return "TN does not find " + std::to_string(i);
      if (text_of(t.data(), "NOTE") != "note of row " + std::to_string(i))
        return "the memo of row " + std::to_string(i);
    }
    if (c.select("TK") != code::success || c.seek("row17") != code::success ||
        c.recno() != 18u)
      return "TK does not find row17";
    return {};
  }

  temp_folder dir;
  std::filesystem::path path = dir / "people.dbf";
  std::filesystem::path fpt = dir / "people.fpt";
  std::filesystem::path cdx = dir / "people.cdx";
};

TEST_F(ReadOnlyTable, ReadsEverythingAndWritesNothing) {
  const auto before = files();
  indexed_table t;
  ASSERT_EQ(t.open(path, tags, open_access::read_only), code::success);
  EXPECT_FALSE(t.data().writable());
  EXPECT_EQ(check_reads(t), "");
  ASSERT_EQ(t.data().top(), code::success);
  EXPECT_EQ(t.data().set_text("NAME", "x"), code::err_read_only);
  EXPECT_EQ(t.data().delete_row(), code::err_read_only);
  EXPECT_EQ(t.data().append_start(), code::err_read_only);
  EXPECT_EQ(t.data().pack(), code::err_read_only);
  EXPECT_EQ(t.data().compact_memo(), code::err_read_only);
  EXPECT_EQ(t.index().rebuild(), code::err_read_only);
  // Under its lock too: the lock lets it read, never write.
  ASSERT_EQ(t.data().lock_all(), code::success);
  EXPECT_EQ(check_reads(t), "");
  EXPECT_EQ(t.data().set_text("NAME", "x"), code::err_read_only);
  EXPECT_EQ(t.data().pack(), code::err_read_only);
  ASSERT_EQ(t.data().unlock(), code::success);
  ASSERT_EQ(t.close(), code::success);
  EXPECT_EQ(files(), before);
}

TEST_F(ReadOnlyTable, ItsLockKeepsWritersOutAndLetsReadersIn) {
  indexed_table reader, other_reader, writer;
  ASSERT_EQ(reader.open(path, tags, open_access::read_only), code::success);
  ASSERT_EQ(other_reader.open(path, tags, open_access::read_only), code::success);
  ASSERT_EQ(writer.open(path, tags), code::success);
  ASSERT_TRUE(writer.data().writable());

  ASSERT_EQ(reader.data().lock_all(0), code::success);
  EXPECT_EQ(writer.data().lock_all(0), code::locked);
  EXPECT_EQ(other_reader.data().lock_all(0), code::success);
  ASSERT_EQ(other_reader.data().unlock(), code::success);
  EXPECT_EQ(writer.data().lock_all(0), code::locked);
  ASSERT_EQ(reader.data().unlock(), code::success);

  ASSERT_EQ(writer.data().lock_all(0), code::success);
  EXPECT_EQ(reader.data().lock_all(0), code::locked);
  ASSERT_EQ(writer.data().unlock(), code::success);
  EXPECT_EQ(reader.data().lock_all(0), code::success);
  ASSERT_EQ(reader.data().unlock(), code::success);
}

TEST_F(ReadOnlyTable, ADamagedIndexIsReadFromACopyAndLeftAsItIs) {
  struct damage {
    const char* what;
    std::function<void()> make;
  };
  const std::vector<damage> damages = {
      {"garbled pages",
       [&] {
         std::vector<uint8_t> bytes = testing::read_bytes(cdx);
         std::mt19937 random(7);
         for (size_t i = 1024; i < bytes.size(); i += 97) bytes[i] = uint8_t(random());
         testing::write_bytes(cdx, bytes);
       }},
      {"a writer that died part-way",
       [&] {
         std::vector<uint8_t> bytes = testing::read_bytes(cdx);
         bytes[24] = 1;
         testing::write_bytes(cdx, bytes);
       }},
      {"rows written without the index",
       [&] {
         table plain;
         ASSERT_EQ(plain.open(path), code::success);
         testing::append_row(plain, {"late", "9999", "late note"});
       }},
      {"no index at all", [&] { std::filesystem::remove(cdx); }},
  };
  const std::vector<uint8_t> whole = testing::read_bytes(cdx);
  for (const damage& d : damages) {
    SCOPED_TRACE(d.what);
    testing::write_bytes(cdx, whole);
    d.make();
    const auto before = files();
    {
      indexed_table t;
      ASSERT_EQ(t.open(path, tags, open_access::read_only), code::success);
      EXPECT_EQ(check_reads(t), "");
      ASSERT_EQ(t.data().lock_all(), code::success);
      EXPECT_EQ(check_reads(t), "");
      ASSERT_EQ(t.data().unlock(), code::success);
    }
    EXPECT_EQ(files(), before);
  }
}

TEST_F(ReadOnlyTable, FilesTheUserMayOnlyReadAreReadAndLocked) {
  for (const auto& p : {path, fpt, cdx}) ASSERT_EQ(::chmod(p.c_str(), 0444), 0);
  const auto before = files();
  // Asked for reading and writing, such files open for reading: the same lock and reads.
  for (const open_access access : {open_access::read_only, open_access::read_write}) {
    SCOPED_TRACE(access == open_access::read_only ? "read-only" : "read-write");
    EXPECT_EQ(as_reader([&] {
                indexed_table t;
                if (t.open(path, tags, access) != code::success) return 1;
                if (t.data().writable()) return 2;
                if (t.data().lock_all(0) != code::success) return 3;
                if (!check_reads(t).empty()) return 4;
                if (t.data().unlock() != code::success) return 5;
                return 0;
              }),
              0);
  }
  EXPECT_EQ(files(), before);
}

TEST_F(ReadOnlyTable, ANamedPipeInAFilesPlaceIsRefusedAtOnce) {
  // A pipe the opener may not write: before, the open of such a file fell back to reading and
  // waited for a writer that never came.
  for (const auto& p : {path, fpt, cdx}) {
    SCOPED_TRACE(p.filename().string());
    const std::string saved = p.string() + ".kept";
    std::filesystem::rename(p, saved);
    ASSERT_EQ(::mkfifo(p.c_str(), 0444), 0);
    for (const open_access access : {open_access::read_only, open_access::read_write}) {
      EXPECT_EQ(as_reader([&] {
                  indexed_table t;
                  return t.open(path, tags, access) == code::err_open ? 0 : 1;
                }),
                0)
          << "-1: the open waited on the pipe";
    }
    std::filesystem::remove(p);
    std::filesystem::rename(saved, p);
  }
}

}  // namespace
}  // namespace qr::xbase
