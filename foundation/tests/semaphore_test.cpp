#include "foundation/semaphore.h"

#include <gtest/gtest.h>

#include <thread>

#include "platform/sync/wait.h"

namespace qr {
namespace {

TEST(Semaphore, GuardsLikeALock) {
  semaphore lock(1, 1);
  EXPECT_EQ(lock.wait(0), 0);  // 0 counts as 1 ms: still takes a free semaphore
  EXPECT_EQ(lock.wait(0), -1);
  EXPECT_EQ(lock.release(1), 0);
  EXPECT_EQ(lock.release(1), -1);  // past the maximum
  EXPECT_EQ(lock.wait(sync::infinite), 0);
  int other = 1;
  std::thread waiter([&] { other = lock.wait(sync::infinite); });
  lock.release(1);
  waiter.join();
  EXPECT_EQ(other, 0);
}

TEST(Semaphore, CloseIsFinalAndHarmlessTwice) {
  semaphore s(2, 2);
  s.close();
  s.close();
  EXPECT_EQ(s.wait(0), -1);
  EXPECT_EQ(s.release(1), -1);
}

TEST(Semaphore, ImpossibleCountsGiveADeadSemaphore) {
  semaphore s(3, 1);
  EXPECT_EQ(s.wait(0), -1);
  EXPECT_EQ(s.release(1), -1);
}

}  // namespace
}  // namespace qr
