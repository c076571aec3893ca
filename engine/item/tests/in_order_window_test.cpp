// The window over files of lanes: a run of files of one lane is one thing held open (a
// restore's folder), so taking in a file of another lane waits, once the window holds as many
// runs as it may, for the oldest run to be reported.

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "engine/item/in_order_window.h"

namespace qr::engine::testing {
namespace {

// Workers wait at the gate until the test opens it.
class gate {
 public:
  void pass() {
    std::unique_lock guard(lock_);
    changed_.wait(guard, [&] { return open_; });
  }
  void open() {
    std::lock_guard guard(lock_);
    open_ = true;
    changed_.notify_all();
  }

 private:
  std::mutex lock_;
  std::condition_variable changed_;
  bool open_ = false;
};

struct lane_file {
  lane_file(std::string file_name, const void* file_folder, gate* gate_held)
      : name(std::move(file_name)), folder(file_folder), held(gate_held) {}
  std::string name;
  const void* folder;
  gate* held;
  chunk_feed fed;
  const void* lane() const { return folder; }
  chunk_feed& feed() { return fed; }
  void run() {
    held->pass();
    fed.finish();
  }
};

TEST(InOrderWindowLanes, AFileOfAnotherLaneWaitsForTheOldestRunOnceTheWindowHoldsEnough) {
  const int folder_a = 1, folder_b = 2, folder_c = 3;
  gate held;
  std::vector<std::string> reported;
  const auto report = [&](lane_file& file) { reported.push_back(file.name); };
  in_order_window<lane_file> window(1, 100, 1, size_t(-1), 2);
  const auto take_in = [&](const char* name, const void* folder) {
    window.start(std::make_shared<lane_file>(name, folder, &held), report);
    window.open().back()->feed().end();
    window.ready();
  };
  take_in("a1", &folder_a);
  take_in("a2", &folder_a);
  take_in("b1", &folder_b);
  take_in("b2", &folder_b);  // the same run as b1: no wait
  EXPECT_TRUE(reported.empty());

  // A third run must wait until a1 and a2 are reported, which they are only once the gate
  // opens, later, from another thread.
  std::thread opener([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    held.open();
  });
  take_in("c1", &folder_c);
  opener.join();
  ASSERT_GE(reported.size(), 2u);
  EXPECT_EQ(reported[0], "a1");
  EXPECT_EQ(reported[1], "a2");
  window.settle(true, report);
  EXPECT_EQ(reported, (std::vector<std::string>{"a1", "a2", "b1", "b2", "c1"}));
}

}  // namespace
}  // namespace qr::engine::testing
