// Catalogue rows recorded behind the job thread: every row in the order it was handed over, on
// another thread, as the job's user; a settle from another thread returns once the rows before
// it are in, however few; and the job waits for room rather than holding more than it may.

#include "engine/item/catalog_rows_behind.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/security/thread_identity.h"

namespace qr::engine {
namespace {

// What the recording functions saw: each row's name, with "F:" for a folder, and the thread
// and effective user that recorded it.
struct seen_rows {
  std::mutex lock;
  std::condition_variable noted;
  std::vector<std::string> names;
  std::vector<std::thread::id> threads;
  std::vector<uid_t> users;

  void note(const std::string& name) {
    std::lock_guard guard(lock);
    names.push_back(name);
    threads.push_back(std::this_thread::get_id());
    users.push_back(::geteuid());
    noted.notify_all();
  }
  // Waits for the nth row (bounded only so that a fault fails rather than hangs).
  bool wait_for_rows(size_t n) {
    std::unique_lock guard(lock);
    return noted.wait_for(guard, std::chrono::minutes(3), [&] { return names.size() >= n; });
  }
  size_t count() {
    std::lock_guard guard(lock);
    return names.size();
  }
};

catalog_rows_behind::file_recorder files_into(seen_rows& seen) {
  return [&seen](const catalog_file_row& row) { seen.note(row.name); };
}
catalog_rows_behind::folder_recorder folders_into(seen_rows& seen) {
  return [&seen](const catalog_dir_row& row) { seen.note("F:" + row.name); };
}

catalog_file_row file_row(const std::string& name) {
  catalog_file_row row;
  row.name = name;
  row.path = "C:\\some\\rather\\long\\folder\\path\\" + name;
  return row;
}

catalog_dir_row folder_row(const std::string& name) {
  catalog_dir_row row;
  row.name = name;
  return row;
}

TEST(CatalogRowsBehind, RowsGoInInTheOrderHandedOverOnAnotherThread) {
  seen_rows seen;
  std::atomic<int> started{0};
  catalog_rows_behind behind(files_into(seen), folders_into(seen), [&] { ++started; }, 64);
  std::vector<std::string> expected;
  // Two rounds, each ended by wait(): the second starts a new recording thread.
  for (int round = 0; round < 2; ++round) {
    for (int i = 0; i < 1000; ++i) {
      const std::string name = std::to_string(round) + "-" + std::to_string(i);
      if (i % 100 == 0) {
        behind.add(folder_row(name));
        expected.push_back("F:" + name);
      } else {
        behind.add(file_row(name));
        expected.push_back(name);
      }
    }
    behind.wait();
    EXPECT_EQ(seen.count(), expected.size());
  }
  EXPECT_EQ(seen.names, expected);
  EXPECT_EQ(started.load(), 2);
  for (const std::thread::id id : seen.threads) ASSERT_NE(id, std::this_thread::get_id());
}

TEST(CatalogRowsBehind, SettleReturnsOnceTheRowsBeforeItAreInHoweverFew) {
  seen_rows seen;
  catalog_rows_behind behind(files_into(seen), folders_into(seen));
  behind.settle();  // nothing handed over: returns at once
  // Far fewer rows than wake the recording thread by themselves.
  for (int i = 0; i < 3; ++i) behind.add(file_row("f" + std::to_string(i)));
  std::async(std::launch::async, [&] { behind.settle(); }).get();
  EXPECT_EQ(seen.count(), 3u);
  behind.add(folder_row("d"));
  behind.settle();
  EXPECT_EQ(seen.count(), 4u);
}

TEST(CatalogRowsBehind, AFewRowsAreRecordedWithoutWaitingForMore) {
  // A backup of big files hands over a row now and then: each goes in by itself, with no
  // settle or end to push it.
  seen_rows seen;
  catalog_rows_behind behind(files_into(seen), folders_into(seen));
  behind.add(file_row("one"));
  EXPECT_TRUE(seen.wait_for_rows(1));
  behind.add(folder_row("two"));
  EXPECT_TRUE(seen.wait_for_rows(2));
  EXPECT_EQ(seen.names, (std::vector<std::string>{"one", "F:two"}));
}

TEST(CatalogRowsBehind, TheJobWaitsForRoomWhileTheRecordingIsHeld) {
  seen_rows seen;
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::promise<void> holding;
  std::shared_future<void> held = holding.get_future().share();
  bool first = true;
  // The first row holds the recording thread until the test lets it go.
  catalog_rows_behind behind(
      [&](const catalog_file_row& row) {
        if (first) {
          first = false;
          holding.set_value();
          released.wait();
        }
        seen.note(row.name);
      },
      folders_into(seen), {}, 4);
  std::atomic<int> handed{0};
  std::thread job([&] {
    // One row alone, taken up by itself, then the rest while it is held.
    behind.add(file_row("0"));
    ++handed;
    held.wait();
    for (int i = 1; i < 20; ++i) {
      behind.add(file_row(std::to_string(i)));
      ++handed;
    }
  });
  held.wait();
  // The held row and four waiting is all the job can hand over; it then waits for room,
  // however long the recording is held.
  while (handed.load() < 5) std::this_thread::yield();
  EXPECT_EQ(handed.load(), 5);
  release.set_value();
  job.join();
  behind.wait();
  EXPECT_EQ(seen.count(), 20u);
}

TEST(CatalogRowsBehind, RowsAreRecordedWithTheIdentityOfTheThreadHandingThem) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to take another identity";
  seen_rows seen;
  catalog_rows_behind behind(files_into(seen), folders_into(seen));
  const uid_t nobody = 65534;
  std::thread job([&] {
    behind.add(file_row("as root"));
    if (sec::take_identity(sec::identity{nobody, nobody, {}}) != sec::result::ok) return;
    behind.add(file_row("as the user"));
    behind.wait();
    sec::give_back_identity();
  });
  job.join();
  ASSERT_EQ(seen.count(), 2u);
  EXPECT_EQ(seen.users, (std::vector<uid_t>{0, nobody}));
}

}  // namespace
}  // namespace qr::engine
