#include "foundation/waits.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "platform/process/thread_messages.h"

namespace qr {
namespace {

TEST(Waits, PumpDispatchesUntilQuit) {
  std::vector<uint32_t> seen;
  proc::set_message_handler([&](const proc::thread_message& m) { seen.push_back(m.id); });
  const uint32_t me = proc::current_thread_id();
  proc::post_thread_message(me, {proc::user_message + 1});
  proc::post_thread_message(me, {proc::user_message + 2});
  proc::post_thread_message(me, {proc::quit_message});
  proc::post_thread_message(me, {proc::user_message + 3});
  pump_messages();
  EXPECT_EQ(seen, (std::vector<uint32_t>{proc::user_message + 1, proc::user_message + 2}));
  pump_messages();
  EXPECT_EQ(seen.back(), proc::user_message + 3);
  proc::set_message_handler(nullptr);
}

TEST(Waits, WaitSecondsServesMessagesPostedMeanwhile) {
  std::atomic<int> handled{0};
  proc::set_message_handler([&](const proc::thread_message&) { ++handled; });
  const uint32_t me = proc::current_thread_id();
  std::thread poster([me] {
    for (int i = 0; i < 5; ++i) {
      proc::post_thread_message(me, {proc::user_message});
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  });
  wait_seconds(1);
  poster.join();
  pump_messages();
  EXPECT_EQ(handled.load(), 5);
  proc::set_message_handler(nullptr);
}

TEST(Waits, PostingToAnEndedThreadFails) {
  uint32_t id = 0;
  std::thread([&] { id = proc::current_thread_id(); }).join();
  EXPECT_FALSE(proc::post_thread_message(id, {proc::user_message}));
}

}  // namespace
}  // namespace qr
