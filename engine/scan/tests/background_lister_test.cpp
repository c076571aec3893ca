// The lister thread ahead of a walk: folders listed in the walk's order whenever they were
// expected; finished listings handed back until taken; each listed once, by the thread or by
// the caller; no more held than its bound; and the thread gone once the lister is forgotten
// or destroyed, also while it waits for room.
#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/scan/background_lister.h"

namespace qr::engine {
namespace {

// Lists any folder as one entry, noting in what order; a closed gate holds the listings made
// on other threads than the test's until it is opened.
class noted_folders {
 public:
  shared_folder_listing list(const std::string& folder) {
    std::unique_lock<std::mutex> lock(mutex_);
    order_.push_back(folder);
    changed_.notify_all();
    changed_.wait(lock, [&] { return open_ || std::this_thread::get_id() == test_thread_; });
    return std::make_shared<const folder_listing>(folder_listing{{file_info()}, {}});
  }
  void close_gate() { set_gate(false); }
  void open_gate() { set_gate(true); }
  // Waits until `count` listings were started.
  void wait_for(size_t count) {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [&] { return order_.size() >= count; });
  }
  std::vector<std::string> order() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return order_;
  }

 private:
  void set_gate(bool open) {
    std::lock_guard<std::mutex> lock(mutex_);
    open_ = open;
    changed_.notify_all();
  }

  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::string> order_;
  bool open_ = true;
  const std::thread::id test_thread_ = std::this_thread::get_id();
};

std::vector<std::string> numbered(size_t count) {
  std::vector<std::string> out;
  for (size_t i = 0; i < count; ++i) out.push_back("C:\\T\\d" + std::to_string(i));
  return out;
}

class BackgroundLister : public ::testing::Test {
 protected:
  noted_folders folders_;
  background_lister lister_{[this](const std::string& path) { return folders_.list(path); }};
};

TEST_F(BackgroundLister, ListsInTheWalksOrderWhenEverTheFoldersWereExpected) {
  folders_.close_gate();
  lister_.expect({}, {"C:\\T\\a", "C:\\T\\b"});
  folders_.wait_for(1);  // the thread is held in "a"
  lister_.expect({1}, {"C:\\T\\b\\inner"});
  lister_.expect({0}, {"C:\\T\\a\\inner"});
  folders_.open_gate();
  folders_.wait_for(4);
  const std::vector<std::string> ahead = {"C:\\T\\a", "C:\\T\\a\\inner", "C:\\T\\b",
                                          "C:\\T\\b\\inner"};
  EXPECT_EQ(folders_.order(), ahead);
  for (const std::string& folder : ahead) EXPECT_TRUE(lister_.take(folder)) << folder;
  // One it was never told of: the caller lists it.
  EXPECT_TRUE(lister_.take("C:\\T\\c"));
  std::vector<std::string> all = ahead;
  all.push_back("C:\\T\\c");
  EXPECT_EQ(folders_.order(), all);
}

TEST_F(BackgroundLister, HandsBackWhatItFinishedAndTheCallerHasNotTaken) {
  lister_.expect({}, {"C:\\T\\a"});
  EXPECT_TRUE(lister_.take("C:\\T\\a"));
  lister_.expect({}, {"C:\\T\\b", "C:\\T\\c"});
  folders_.wait_for(3);  // "c" started, so "b" is done
  bool b_handed = false;
  for (const background_lister::finished& done : lister_.finished_since()) {
    EXPECT_NE(done.folder, "C:\\T\\a");
    if (done.folder != "C:\\T\\b") continue;
    b_handed = true;
    EXPECT_EQ(done.at, background_lister::place{0});
    EXPECT_TRUE(done.entries);
  }
  EXPECT_TRUE(b_handed);
  EXPECT_TRUE(lister_.take("C:\\T\\b"));
  for (const background_lister::finished& done : lister_.finished_since())
    EXPECT_EQ(done.folder, "C:\\T\\c");  // each handed back once
}

TEST_F(BackgroundLister, AFolderNotYetStartedOnIsListedByTheCaller) {
  folders_.close_gate();
  lister_.expect({}, {"C:\\T\\a", "C:\\T\\b"});
  folders_.wait_for(1);  // the thread is held in "a"
  EXPECT_TRUE(lister_.take("C:\\T\\b"));
  folders_.open_gate();
  // "a" is waited for; neither is listed twice.
  EXPECT_TRUE(lister_.take("C:\\T\\a"));
  const std::vector<std::string> order = {"C:\\T\\a", "C:\\T\\b"};
  EXPECT_EQ(folders_.order(), order);
}

TEST_F(BackgroundLister, HoldsNoMoreThanItsBoundAndEndsWhileWaitingForRoom) {
  const std::vector<std::string> expected = numbered(background_lister::entries_ahead + 10);
  {
    background_lister lister([this](const std::string& path) { return folders_.list(path); });
    lister.expect({}, expected);
    folders_.wait_for(background_lister::entries_ahead);
  }  // joined here, the thread waiting for room
  EXPECT_EQ(folders_.order().size(), background_lister::entries_ahead);
}

TEST_F(BackgroundLister, AForgottenListerListsNoMore) {
  const std::vector<std::string> expected = numbered(background_lister::entries_ahead + 10);
  lister_.expect({}, expected);
  folders_.wait_for(1);
  lister_.forget();
  const size_t listed = folders_.order().size();
  EXPECT_LE(listed, background_lister::entries_ahead);
  // What it had listed is dropped with it: asked for, a folder is listed again, here.
  EXPECT_TRUE(lister_.take(expected.front()));
  EXPECT_EQ(folders_.order().size(), listed + 1);
  // It starts again when told of more.
  lister_.expect({}, {"C:\\U"});
  EXPECT_TRUE(lister_.take("C:\\U"));
  EXPECT_EQ(folders_.order().size(), listed + 2);
}

}  // namespace
}  // namespace qr::engine
