#include "platform/process/thread_messages.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <thread>

namespace qr::proc {
namespace {

TEST(ThreadMessages, PostReachesOnlyThreadsWithAQueue) {
  const uint32_t me = current_thread_id();
  EXPECT_NE(me, 0u);
  EXPECT_TRUE(post_thread_message(me, {user_message + 7, 1, 2}));
  thread_message m;
  ASSERT_TRUE(peek_message(m));
  EXPECT_EQ(m.id, user_message + 7);
  EXPECT_FALSE(peek_message(m));

  uint32_t ended = 0;
  std::thread([&] { ended = current_thread_id(); }).join();
  EXPECT_FALSE(post_thread_message(ended, {user_message}));
}

// A host may end while one of its threads is still giving up its queue: the thread's
// clean-up then runs after the process's own statics are gone. The gate below holds the
// thread just before its queue goes until the exit handlers have run.
std::atomic<bool> exit_handlers_ran{false};
std::thread* late_thread = nullptr;

struct hold_until_exit {
  ~hold_until_exit() {
    while (!exit_handlers_ran) std::this_thread::yield();
  }
};

void release_late_thread() {
  exit_handlers_ran = true;
  late_thread->join();
}

[[noreturn]] void exit_while_a_thread_ends() {
  // Registered before the queues' table exists, so it runs after the table's clean-up would.
  std::atexit(release_late_thread);
  std::atomic<bool> registered{false};
  late_thread = new std::thread([&] {
    current_thread_id();
    thread_local hold_until_exit gate;
    (void)&gate;
    registered = true;
  });
  while (!registered) std::this_thread::yield();
  std::exit(0);
}

TEST(ThreadMessagesDeathTest, ThreadEndingAfterProcessExitIsSafe) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(exit_while_a_thread_ends(), testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace qr::proc
