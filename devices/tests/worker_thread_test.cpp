#include "devices/worker_thread.h"

#include <gtest/gtest.h>

#include <atomic>

#include "platform/sync/event.h"
#include "platform/sync/wait.h"

namespace qr {
namespace {

// Works until told to stop, counting its rounds.
class counting_worker : public worker_thread {
 public:
  counting_worker() { wake_.create("", sync::reset_mode::manual, false); }
  ~counting_worker() override { stop(); }
  int run() override {
    while (wait_one(wake_, sync::infinite) == sync::wait_object_0 && !stopping_.load()) {
      wake_.reset();
      ++rounds;
    }
    return 0;
  }
  int signal(int code) override {
    last_signal = code;
    stopping_.store(true);
    wake_.set();
    return 0;
  }
  std::atomic<int> rounds{0};
  std::atomic<int> last_signal{0};

 private:
  sync::event wake_;
  std::atomic<bool> stopping_{false};
};

TEST(WorkerThread, StartsStopsAndWaitsForTheThread) {
  counting_worker worker;
  EXPECT_FALSE(worker.running());
  ASSERT_TRUE(worker.start());
  EXPECT_TRUE(worker.running());
  EXPECT_FALSE(worker.start());  // one thread at a time
  worker.stop();
  EXPECT_FALSE(worker.running());
  EXPECT_EQ(worker.last_signal.load(), worker_stop);
  worker.last_signal.store(0);
  worker.stop();
  EXPECT_EQ(worker.last_signal.load(), 0);  // a stopped worker is not signalled again
}

}  // namespace
}  // namespace qr
