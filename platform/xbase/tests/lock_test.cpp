// The whole-table lock between handles of one process, between threads and between
// processes, and readers that take no lock while others append.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <thread>
#include <vector>

#include "platform/xbase/codes.h"
#include "platform/xbase/file_lock.h"
#include "platform/xbase/table.h"
#include "platform/xbase/tests/test_support.h"
#include "platform/xbase/writer_lock.h"

namespace qr::xbase {
namespace {

const std::vector<field_def> log_table = {{"WRITER", field_type::numeric, 3},
                                          {"SEQ", field_type::numeric, 6},
                                          {"TEXT", field_type::memo, 10}};

// The memo each row carries: long enough to span blocks, different for every row.
std::string memo_for(int64_t writer, int64_t seq) {
  std::string unit = std::to_string(writer) + ":" + std::to_string(seq) + ";";
  std::string out;
  for (int64_t i = 0; i < 1 + (seq * 7 + writer) % 40; ++i) out += unit;
  return out;
}

// Appends `rows` rows as `writer`, each under its own lock (explicit when `explicit_lock`,
// else the one an unlocked append takes). Gives the first failure.
int append_rows(const std::filesystem::path& path, int writer, int rows, bool explicit_lock) {
  table t;
  int rc = t.open(path);
  for (int seq = 0; rc == code::success && seq < rows; ++seq) {
    if (explicit_lock && (rc = t.lock_all()) != code::success) break;
    if ((rc = t.append_start()) != code::success ||
        (rc = t.set_integer("WRITER", writer)) != code::success ||
        (rc = t.set_integer("SEQ", seq)) != code::success ||
        (rc = t.set_text("TEXT", memo_for(writer, seq))) != code::success ||
        (rc = t.append()) != code::success)
      break;
    if (explicit_lock) rc = t.unlock();
  }
  return rc;
}

// Reads every row as it stands; code::success when each is whole and its memo matches.
int check_rows(table& t, std::vector<std::vector<bool>>* seen) {
  int rc;
  for (rc = t.top(); rc == code::success; rc = t.skip()) {
    int64_t writer = 0, seq = 0;
    std::string text;
    if ((rc = t.get_integer("WRITER", writer)) != code::success ||
        (rc = t.get_integer("SEQ", seq)) != code::success ||
        (rc = t.get_text("TEXT", text)) != code::success)
      return rc;
    if (text != memo_for(writer, seq)) return code::err_corrupt;
    if (seen) {
      if (writer < 0 || size_t(writer) >= seen->size() || seq < 0 ||
          size_t(seq) >= (*seen)[size_t(writer)].size() || (*seen)[size_t(writer)][size_t(seq)])
        return code::err_corrupt;
      (*seen)[size_t(writer)][size_t(seq)] = true;
    }
  }
  return rc == code::eof ? code::success : rc;
}

class LockTest : public ::testing::Test {
 protected:
  void SetUp() override {
    table t;
    ASSERT_EQ(t.create(path(), log_table), code::success);
  }
  std::filesystem::path path() const { return dir_ / "LOG.DBF"; }

  void expect_every_row_once(int writers, int rows) {
    table t;
    ASSERT_EQ(t.open(path()), code::success);
    uint32_t count = 0;
    ASSERT_EQ(t.record_count(count), code::success);
    EXPECT_EQ(count, uint32_t(writers * rows));
    std::vector<std::vector<bool>> seen(size_t(writers), std::vector<bool>(size_t(rows), false));
    ASSERT_EQ(check_rows(t, &seen), code::success);
    for (const auto& w : seen) EXPECT_EQ(std::count(w.begin(), w.end(), true), rows);
  }

  testing::temp_folder dir_;
};

TEST_F(LockTest, HandlesOfOneProcessExcludeEachOther) {
  table a, b;
  ASSERT_EQ(a.open(path()), code::success);
  ASSERT_EQ(b.open(path()), code::success);
  ASSERT_EQ(a.lock_all(), code::success);
  EXPECT_TRUE(a.locked());
  EXPECT_EQ(a.lock_all(0), code::success);  // taking it again is a no-op
  EXPECT_EQ(b.lock_all(0), code::locked);
  EXPECT_EQ(b.lock_all(30), code::locked);
  EXPECT_FALSE(b.locked());

  // The memo file is locked as well.
  int memo = ::open((dir_ / "LOG.FPT").c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(memo, 0);
  EXPECT_EQ(lock_whole_file(memo, 0), code::locked);

  ASSERT_EQ(a.unlock(), code::success);
  EXPECT_EQ(lock_whole_file(memo, 0), code::success);
  EXPECT_EQ(unlock_whole_file(memo), code::success);
  ::close(memo);
  ASSERT_EQ(b.lock_all(0), code::success);
  EXPECT_EQ(a.lock_all(0), code::locked);
  ASSERT_EQ(b.close(), code::success);  // closing a handle releases its lock
  EXPECT_EQ(a.lock_all(0), code::success);
}

TEST_F(LockTest, ThreadsWithTheirOwnHandlesLoseNoRow) {
  const int writers = 4, rows = 150;
  std::vector<int> results(writers, -1);
  std::vector<std::thread> threads;
  for (int w = 0; w < writers; ++w)
    threads.emplace_back([&, w] { results[size_t(w)] = append_rows(path(), w, rows, w % 2 == 0); });
  for (auto& th : threads) th.join();
  for (int rc : results) EXPECT_EQ(rc, code::success);
  expect_every_row_once(writers, rows);
}

TEST(Creation, ConcurrentCreatorsAgreeOnOneTable) {
  testing::temp_folder dir;
  const std::filesystem::path path = dir / "NEW.DBF";
  const int creators = 6;
  std::vector<int> created(creators, -1), appended(creators, -1);
  std::vector<std::thread> threads;
  for (int w = 0; w < creators; ++w) {
    threads.emplace_back([&, w] {
      table t;
      int rc = t.create(path, log_table);
      created[size_t(w)] = rc;
      if (rc == code::err_exists) rc = t.open(path);
      if (rc == code::success) rc = t.close();
      appended[size_t(w)] = rc == code::success ? append_rows(path, w, 20, false) : rc;
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(std::count(created.begin(), created.end(), code::success), 1);
  EXPECT_EQ(std::count(created.begin(), created.end(), code::err_exists), creators - 1);
  for (int rc : appended) EXPECT_EQ(rc, code::success);
  table t;
  ASSERT_EQ(t.open(path), code::success);
  std::vector<std::vector<bool>> seen(size_t(creators), std::vector<bool>(20, false));
  EXPECT_EQ(check_rows(t, &seen), code::success);
  for (const auto& w : seen) EXPECT_EQ(std::count(w.begin(), w.end(), true), 20);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()),
                          std::filesystem::directory_iterator()),
            2);  // no temporary file left
}

TEST_F(LockTest, ProcessesAppendingUnderTheLockLoseNoRow) {
  const int writers = 3, rows = 200;
  std::vector<pid_t> children;
  for (int w = 0; w < writers; ++w) {
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) ::_exit(append_rows(path(), w, rows, w != 1) == code::success ? 0 : 1);
    children.push_back(pid);
  }
  // A reader without any lock sees whole rows and whole memos all the while.
  pid_t reader = ::fork();
  ASSERT_GE(reader, 0);
  if (reader == 0) {
    table t;
    if (t.open(path()) != code::success) ::_exit(1);
    for (int pass = 0; pass < 400; ++pass) {
      if (check_rows(t, nullptr) != code::success) ::_exit(2);
      uint32_t count = 0;
      if (t.record_count(count) != code::success) ::_exit(3);
      if (count == uint32_t(writers * rows)) break;
    }
    ::_exit(0);
  }
  children.push_back(reader);
  for (pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child status " << status;
  }
  expect_every_row_once(writers, rows);
}

// Writers that keep their locks apart are held up by no reader's lock, still exclude each
// other (handles of one process and other processes alike), and a reader that holds a read
// lock all the while still takes only whole rows.
TEST_F(LockTest, WritersThatKeepTheirLocksApartWaitForNoReader) {
  testing::temp_folder locks;
  keep_writer_locks_in(file_descriptor(::open(locks.path().c_str(), O_PATH | O_DIRECTORY)));
  ASSERT_TRUE(writer_locks_kept_apart());
  table reader;
  ASSERT_EQ(reader.open(path(), open_access::read_only), code::success);
  ASSERT_EQ(reader.lock_all(0), code::success);
  // A reader's own records locks and flock on the files, as anyone who may read them takes.
  const int data = ::open(path().c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(data, 0);
  EXPECT_EQ(lock_whole_file(data, 0, lock_kind::read), code::success);

  table a, b;
  ASSERT_EQ(a.open(path()), code::success);
  ASSERT_EQ(b.open(path()), code::success);
  ASSERT_EQ(a.lock_all(0), code::success);
  EXPECT_EQ(b.lock_all(0), code::locked);
  ASSERT_EQ(a.unlock(), code::success);

  const int writers = 3, rows = 100;
  std::vector<pid_t> children;
  for (int w = 0; w < writers; ++w) {
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) ::_exit(append_rows(path(), w, rows, w != 1) == code::success ? 0 : 1);
    children.push_back(pid);
  }
  for (int pass = 0; pass < 200; ++pass) ASSERT_EQ(check_rows(reader, nullptr), code::success);
  for (const pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child status " << status;
  }
  ::close(data);
  ASSERT_EQ(reader.unlock(), code::success);
  keep_writer_locks_in(file_descriptor());
  expect_every_row_once(writers, rows);
}

}  // namespace
}  // namespace qr::xbase
